"""The compiled half for pip: python/src with the C++ sources it is built
on (the public header, the host library and the conversion), every .cpp of
their folders as CMake builds them, linked with zlib.  ISA-L, which
deflates workbooks faster, is not linked in: where its headers are there
at build time, libisal is loaded at run time where it is installed, and
zlib deflates where it is not, so that the wheel imports everywhere.
SC5FILTER_ISAL=1 links it in instead (the wheel then needs libisal).
sc5filter._sc5filter.LINKED says what deflates the workbooks.

In the repository those folders are one level up; a source distribution
carries copies of them in native/, so that it builds on its own.  From a
checkout it is made in a copy (this folder and the C++ folders, in a
temporary folder), and the metadata setuptools writes goes to a temporary
folder too: making it writes nothing into the checkout but the archive.  The
filter module itself is not part of the wheel: it is found where it is
installed (SC5FILTER_INSTALL_MODULE at build time,
/usr/local/lib/sc5filter/libsc5filter.so unless set) or through the
SC5FILTER_MODULE environment variable, else in Debian's multiarch directory
(/usr/lib/<triplet>/sc5filter/, where the Debian package installs it).  The
version is the module header's."""

import atexit
import glob
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup
from setuptools.command.egg_info import egg_info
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
# ISA-L deflates workbooks faster: loaded at run time where it is installed
# (zlib deflates where it is not), or linked in when asked for.
ISAL = os.environ.get("SC5FILTER_ISAL") == "1"
ISAL_HEADERS = os.path.exists("/usr/include/isa-l/igzip_lib.h")
if ISAL:
    if not ISAL_HEADERS:
        raise SystemExit("SC5FILTER_ISAL=1: ISA-L's headers (isa-l/igzip_lib.h) are not installed")
    MACROS.append(("SC5_HAVE_ISAL", "1"))
elif ISAL_HEADERS:
    MACROS.append(("SC5_ISAL_AT_RUN_TIME", "1"))


def sources(folder):
    """Every .cpp of a folder, relative to this file, as setuptools takes them."""
    return sorted(os.path.relpath(path, HERE) for path in glob.glob(os.path.join(HERE, folder, "*.cpp")))


def scratch():
    """A temporary folder, removed when setup ends."""
    folder = tempfile.mkdtemp(prefix="sc5filter-setup-")
    atexit.register(shutil.rmtree, folder, True)
    return folder


class Metadata(egg_info):
    """The package's metadata, written to a temporary folder when building
    from a checkout rather than beside the sources."""

    def initialize_options(self):
        super().initialize_options()
        if TREE == "..":
            self.egg_base = scratch()


class SourceDistribution(sdist):
    """An sdist that holds the C++ folders it builds from, under native/;
    from a checkout, made in a copy of what it holds."""

    def run(self):
        if TREE != "..":
            super().run()
            return
        copy = os.path.join(scratch(), "python")
        shutil.copytree(HERE, copy, ignore=shutil.ignore_patterns(
            "build", "dist", "*.egg-info", "__pycache__", "native", "*.so"))
        for folder in FOLDERS:
            shutil.copytree(os.path.join(HERE, TREE, folder), os.path.join(copy, "native", folder),
                            ignore=shutil.ignore_patterns("CMakeLists.txt", "*.in"))
        subprocess.run([sys.executable, "setup.py", "-q", "sdist", "--formats", ",".join(self.formats),
                        "--dist-dir", os.path.abspath(self.dist_dir)], cwd=copy, check=True)
        self.archive_files = sorted(glob.glob(os.path.join(os.path.abspath(self.dist_dir),
                                                           "sc5filter-" + VERSION + ".*")))

    def make_release_tree(self, base_dir, files):
        super().make_release_tree(base_dir, files)
        for folder in FOLDERS:
            shutil.copytree(os.path.join(HERE, TREE, folder), os.path.join(base_dir, "native", folder),
                            ignore=shutil.ignore_patterns("CMakeLists.txt", "*.in"), dirs_exist_ok=True)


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
    cmdclass={"sdist": SourceDistribution, "egg_info": Metadata},
)
