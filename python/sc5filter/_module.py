"""Where the filter module is found: the path given, else the
SC5FILTER_MODULE variable, else the module built beside this package, else
wherever sc5view finds it: beside the sc5view on PATH, and in the places a
build installs it to, Debian's multiarch folder among them."""

from __future__ import annotations

import functools
import os
import shutil
import sysconfig
from typing import Union

from . import _sc5filter

MODULE_NAME = "libsc5filter.so"


def candidates(root: str = "/") -> list[str]:
    """The places sc5view looks at past its own folder, as an installed
    package looks at them: beside the sc5view found on PATH, then each
    installation's folder (Debian's /usr/lib/<triplet>/sc5filter, a build's
    /usr/local/lib/sc5filter)."""
    places = []
    sc5view = shutil.which("sc5view")
    if sc5view is not None:
        folder = os.path.dirname(os.path.realpath(sc5view))
        places += [os.path.join(folder, MODULE_NAME),
                   os.path.normpath(os.path.join(folder, "..", "lib", "sc5filter", MODULE_NAME))]
    triplet = sysconfig.get_config_var("MULTIARCH")
    for prefix in ("usr", os.path.join("usr", "local")):
        if triplet:
            places.append(os.path.join(root, prefix, "lib", triplet, "sc5filter", MODULE_NAME))
        places.append(os.path.join(root, prefix, "lib", "sc5filter", MODULE_NAME))
    return list(dict.fromkeys(places))


@functools.lru_cache(maxsize=None)
def _found() -> str:
    """The module beside the sc5view on PATH, else the usual places of the
    compiled half ("") when it loads a module from them, else the first
    other candidate that exists; ImportError naming every place looked at
    when none does."""
    places = candidates()
    # An sc5view on PATH comes with its own module, which it loads before
    # any installed one; so does the package.
    beside = places[:2] if shutil.which("sc5view") is not None else []
    for place in beside:
        if os.path.exists(place):
            return place
    try:
        _sc5filter.module_path("")
        return ""
    except ImportError as error:
        looked = str(error)
    for place in places[len(beside):]:
        if os.path.exists(place):
            return place
    raise ImportError(looked + "".join(f"\n  {place} (not found)" for place in candidates()))


def module_path(module: Union[None, str, "os.PathLike[str]"]) -> str:
    """The path to load the module from, "" for the compiled half's usual
    places (SC5FILTER_MODULE among them)."""
    if module is not None:
        return os.fspath(module)
    if os.environ.get("SC5FILTER_MODULE"):
        return ""
    beside = os.path.join(os.path.dirname(__file__), MODULE_NAME)
    return beside if os.path.exists(beside) else _found()

