#!/usr/bin/env bash
# The desktop and the system recognise SuperCalc 5 files: file(1) through the
# magic entry, the shared-mime-info type by name and by signature once it is
# installed, and a valid .desktop entry offering sc5view for the type.
set -euo pipefail
packaging=$1
example=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

named=$(file -b -m "$packaging/desktop/sc5filter.magic" "$example")
[[ $named == "SuperCalc 5 spreadsheet" ]] || { echo "file: $named"; exit 1; }
mime=$(file -b --mime-type -m "$packaging/desktop/sc5filter.magic" "$example")
[[ $mime == application/x-supercalc5 ]] || { echo "file --mime-type: $mime"; exit 1; }

mkdir -p "$scratch/mime/packages"
cp "$packaging/desktop/sc5filter.xml" "$scratch/mime/packages/"
update-mime-database "$scratch/mime" >/dev/null 2>&1  # it notes the scratch folder is not searched
cp "$example" "$scratch/unnamed"
for path in "$example" "$scratch/unnamed"; do
  type=$(XDG_DATA_HOME=$scratch xdg-mime query filetype "$path")
  [[ $type == application/x-supercalc5 ]] || { echo "xdg-mime: $path: $type"; exit 1; }
done

desktop-file-validate "$packaging/desktop/sc5view.desktop"
grep -qx 'MimeType=application/x-supercalc5;' "$packaging/desktop/sc5view.desktop"
echo "file(1), shared-mime-info and the desktop entry name SuperCalc 5 files"
