"""The compiled half for pip: the same sources CMake builds it from (the
host library and sc5view's conversion, one folder up), linked with the
workbook library.  The filter module itself is not part of the wheel: it
is found where it is installed (SC5FILTER_INSTALL_MODULE at build time,
/usr/local/lib/sc5filter/libsc5filter.so unless set) or through the
SC5FILTER_MODULE environment variable, else in Debian's multiarch directory
(/usr/lib/<triplet>/sc5filter/, where the Debian package installs it).  The
version is the module header's."""

import glob
import os
import re
import sysconfig

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.relpath(os.path.dirname(HERE), HERE)
# sc5view's conversion, as its CMake list names the sources.
with open(os.path.join(HERE, "..", "tools", "sc5view", "CMakeLists.txt")) as f:
    CORE = re.search(r"set\(SC5VIEW_CORE_SOURCES(.*?)\)", f.read(), re.S).group(1).split()
MODULE = os.environ.get("SC5FILTER_INSTALL_MODULE", "/usr/local/lib/sc5filter/libsc5filter.so")
MACROS = [("SC5FILTER_INSTALL_MODULE", '"' + MODULE + '"')]
if sysconfig.get_config_var("MULTIARCH"):
    MACROS.append(("SC5FILTER_MULTIARCH_MODULE",
                   '"/usr/lib/' + sysconfig.get_config_var("MULTIARCH") + '/sc5filter/libsc5filter.so"'))
with open(os.path.join(HERE, "..", "include", "sc5filter.h")) as f:
    VERSION = re.search(r'^#define SC5FILTER_VERSION_STRING "([^"]+)"$', f.read(), re.M).group(1)

setup(version=VERSION, ext_modules=[Pybind11Extension(
    "sc5filter._sc5filter",
    sorted(glob.glob("src/*.cpp")) + sorted(glob.glob(os.path.join(ROOT, "host", "*.cpp")))
    + [os.path.join(ROOT, "tools", "sc5view", name) for name in CORE],
    include_dirs=[os.path.join(ROOT, d) for d in ("include", "host", os.path.join("tools", "sc5view"))],
    define_macros=MACROS,
    libraries=["xlsxwriter", "dl"],
    cxx_std=20,
)])
