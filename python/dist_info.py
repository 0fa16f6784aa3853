"""Writes the package's distribution metadata (NAME-VERSION.dist-info) from
pyproject.toml, for an installation made by CMake (and so the Debian
package) rather than by pip: importlib.metadata and `pip list` know the
package by it, and its console command by entry_points.txt.  No RECORD is
written: pip then leaves the files to the system that installed them.

    dist_info.py PYPROJECT VERSION FOLDER INSTALLER
"""

import os
import sys
import tomllib


def metadata(project, version):
    lines = ["Metadata-Version: 2.1", f"Name: {project['name']}", f"Version: {version}",
             f"Summary: {project['description']}"]
    if "requires-python" in project:
        lines.append(f"Requires-Python: {project['requires-python']}")
    lines += [f"Requires-Dist: {requirement}" for requirement in project.get("dependencies", ())]
    for extra, requirements in project.get("optional-dependencies", {}).items():
        lines.append(f"Provides-Extra: {extra}")
        lines += [f'Requires-Dist: {requirement}; extra == "{extra}"'
                  for requirement in requirements]
    return "\n".join(lines) + "\n"


def main(pyproject, version, folder, installer):
    with open(pyproject, "rb") as f:
        project = tomllib.load(f)["project"]
    where = os.path.join(folder, f"{project['name']}-{version}.dist-info")
    os.makedirs(where, exist_ok=True)
    files = {"METADATA": metadata(project, version), "INSTALLER": installer + "\n"}
    scripts = project.get("scripts", {})
    if scripts:
        files["entry_points.txt"] = "[console_scripts]\n" + "".join(
            f"{name} = {target}\n" for name, target in scripts.items())
    for name, text in files.items():
        with open(os.path.join(where, name), "w", encoding="utf-8") as f:
            f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
