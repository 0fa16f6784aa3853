"""The compiled half for pip: python/src with the C++ sources it is built
on (the public header, the host library and the conversion), every .cpp of
their folders as CMake builds them, linked with zlib, and with ISA-L
where it is installed (it deflates workbooks faster).

In the repository those folders are one level up; a source distribution
carries copies of them in native/, so that it builds on its own.  The
filter module itself is not part of the wheel: it is found where it is
installed (SC5FILTER_INSTALL_MODULE at build time,
/usr/local/lib/sc5filter/libsc5filter.so unless set) or through the
SC5FILTER_MODULE environment variable, else in Debian's multiarch directory
(/usr/lib/<triplet>/sc5filter/, where the Debian package installs it).  The
version is the module header's."""

import glob
import os
import re
import shutil
import sysconfig

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.sdist import sdist

HERE = os.path.dirname(os.path.abspath(__file__))
# The folders of C++ the extension is built from, below TREE.
FOLDERS = ("include", "host", "convert")
TREE = "native" if os.path.isdir(os.path.join(HERE, "native")) else ".."
MODULE = os.environ.get("SC5FILTER_INSTALL_MODULE", "/usr/local/lib/sc5filter/libsc5filter.so")
MACROS = [("SC5FILTER_INSTALL_MODULE", '"' + MODULE + '"')]
if sysconfig.get_config_var("MULTIARCH"):
    MACROS.append(("SC5FILTER_MULTIARCH_MODULE",
                   '"/usr/lib/' + sysconfig.get_config_var("MULTIARCH") + '/sc5filter/libsc5filter.so"'))
with open(os.path.join(HERE, TREE, "include", "sc5filter.h")) as f:
    VERSION = re.search(r'^#define SC5FILTER_VERSION_STRING "([^"]+)"$', f.read(), re.M).group(1)
# ISA-L deflates workbooks faster where it is installed; zlib otherwise.
ISAL = os.path.exists("/usr/include/isa-l/igzip_lib.h")
if ISAL:
    MACROS.append(("SC5_HAVE_ISAL", "1"))


def sources(folder):
    """Every .cpp of a folder, relative to this file, as setuptools takes them."""
    return sorted(os.path.relpath(path, HERE) for path in glob.glob(os.path.join(HERE, folder, "*.cpp")))


class SourceDistribution(sdist):
    """An sdist that holds the C++ folders it builds from, under native/."""

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for folder in FOLDERS:
            shutil.copytree(os.path.join(HERE, TREE, folder), os.path.join(base_dir, "native", folder),
                            ignore=shutil.ignore_patterns("CMakeLists.txt", "*.in"))


# The sources compile side by side (SC5_BUILD_JOBS, else one a core).
ParallelCompile("SC5_BUILD_JOBS").install()

setup(
    version=VERSION,
    ext_modules=[Pybind11Extension(
        "sc5filter._sc5filter",
        sources("src") + sources(os.path.join(TREE, "host")) + sources(os.path.join(TREE, "convert")),
        include_dirs=[os.path.join(TREE, folder) for folder in FOLDERS] + ["src"],
        define_macros=MACROS,
        libraries=["z", "dl", "pcre2-8"] + (["isal"] if ISAL else []),
        cxx_std=20,
    )],
    cmdclass={"sdist": SourceDistribution},
)
