"""The compiled half for pip: the same sources CMake builds it from (the
host library and the conversion, one folder up), linked with the
workbook library.  The filter module itself is not part of the wheel: it
is found where it is installed (SC5FILTER_INSTALL_MODULE at build time,
/usr/local/lib/sc5filter/libsc5filter.so unless set) or through the
SC5FILTER_MODULE environment variable."""

import glob
import os

from pybind11.setup_helpers import Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.relpath(os.path.dirname(HERE), HERE)
MODULE = os.environ.get("SC5FILTER_INSTALL_MODULE", "/usr/local/lib/sc5filter/libsc5filter.so")

setup(ext_modules=[Pybind11Extension(
    "sc5filter._sc5filter",
    sorted(glob.glob("src/*.cpp")) + sorted(glob.glob(os.path.join(ROOT, "host", "*.cpp")))
    + sorted(glob.glob(os.path.join(ROOT, "convert", "*.cpp"))),
    include_dirs=[os.path.join(ROOT, d) for d in ("include", "host", "convert")],
    define_macros=[("SC5FILTER_INSTALL_MODULE", '"' + MODULE + '"')],
    libraries=["xlsxwriter", "dl"],
    cxx_std=20,
)])
