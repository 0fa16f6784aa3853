"""sc5view's HTML in a real browser: headless Chromium renders every
example, and each column's width follows the file's width in characters,
and every cell's text is on the page."""

import html
import json
import os
import re
import shutil
import subprocess
import tempfile
import unittest

SC5VIEW = os.environ["SC5VIEW"]
GENERATE = os.environ.get("GENERATE", "")
EXAMPLES = os.environ["EXAMPLES"]
CHROMIUM = shutil.which("chromium") or shutil.which("chromium-browser")

# Measures what the browser laid out: each table's column headings' widths,
# and the whole text each cell holds (its title, where the column shows it
# clipped or shortened), into a <pre> that --dump-dom then shows.
MEASURE = """<script>
const tables = [...document.querySelectorAll("table")].map(table => ({
  widths: [...table.querySelectorAll("thead th")].slice(1).map(h => h.getBoundingClientRect().width),
  texts: [...table.querySelectorAll("tbody td")].map(td => td.title || td.textContent)
    .filter(t => t !== ""),
}));
const pre = document.createElement("pre");
pre.id = "measured";
pre.textContent = JSON.stringify(tables);
document.body.appendChild(pre);
</script>"""


def rendered(page, script=MEASURE):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "page.html")
        with open(path, "w") as f:
            f.write(page.replace("</body>", script + "</body>"))
        flags = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", f"--user-data-dir={d}/profile"]
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            flags.append("--no-sandbox")  # Chromium refuses to start as root otherwise
        dom = subprocess.run([CHROMIUM, *flags, "--dump-dom", "file://" + path],
                             capture_output=True, text=True, timeout=120).stdout
    found = re.search(r'<pre id="measured">(.*?)</pre>', dom, re.S)
    assert found, dom[-500:]
    return json.loads(found.group(1).replace("&quot;", '"').replace("&amp;", "&")
                      .replace("&lt;", "<").replace("&gt;", ">"))


@unittest.skipUnless(CHROMIUM, "Chromium is not installed")
class Browser(unittest.TestCase):
    def test_columns_keep_the_files_widths_and_cells_their_texts(self):
        for name in ("budget.sc5", "quarters.sc5", "wide.sc5"):
            with self.subTest(name):
                path = os.path.join(EXAMPLES, name)
                page = run_html(path)
                document = json.loads(subprocess.run([SC5VIEW, "-t", "json", path],
                                                     capture_output=True, check=True).stdout)
                tables = rendered(page)
                self.assertEqual(len(tables), len(document["sheets"]))
                for table, sheet in zip(tables, document["sheets"]):
                    widths = [c["width"] for c in sheet["columns"]][:len(table["widths"])]
                    # A column of w characters is w ch plus 9 px of padding and border.
                    ch = (table["widths"][0] - 9) / widths[0]
                    for shown, characters in zip(table["widths"], widths):
                        self.assertAlmostEqual(shown, characters * ch + 9, delta=1.5)
                    # Dates show in the file's own style in HTML, in ISO 8601 in JSON.
                    texts = [c["text"] for c in sheet["cells"]
                             if c["text"] != "" and c["kind"] not in ("date", "time")]
                    self.assertTrue(texts)
                    for text in texts:
                        self.assertTrue(any(text in shown for shown in table["texts"]), text)

    @unittest.skipUnless(GENERATE, "the file generator is not built")
    def test_a_large_sheet_is_split_into_linked_pages_holding_every_cell(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "big.sc5")
            subprocess.run([GENERATE, "dense", "150000", path], check=True, capture_output=True)
            whole = run_html(path)
            # Each cell's whole text: its title where it has one.
            expected = [html.unescape((re.findall(r'title="([^"]*)"', attributes) or [text])[0])
                        for attributes, text in re.findall(r"<td([^>]*)>([^<]+)</td>", whole)]
            subprocess.run([SC5VIEW, "-t", "html", "-o", os.path.join(d, "out") + "/", path],
                           check=True)
            pages, shown, name = [], [], "big.html"
            while name:
                with open(os.path.join(d, "out", name)) as f:
                    page = f.read()
                links = dict((label, target) for target, label in
                             re.findall(r'<a href="([^"]+)">(\w+) page</a>', page))
                self.assertEqual(links.get("previous"), pages[-1] if pages else None)
                pages.append(name)
                tables = rendered(page)
                self.assertEqual(len(tables), 1)
                shown += tables[0]["texts"]
                name = links.get("next")
            self.assertEqual(sorted(os.listdir(os.path.join(d, "out"))), sorted(pages))
        self.assertGreater(len(pages), 2)
        self.assertEqual(shown, expected)


    def test_each_row_shows_the_characters_the_grid_shows(self):
        with tempfile.TemporaryDirectory() as d:
            path = make_rows(d)
            grid = grid_rows(path)
            shown = rendered(run_html(path), SHOWN)
        self.assertEqual(len(shown), len(ROWS))
        for (what, _), line, row in zip(ROWS, grid, shown):
            with self.subTest(what):
                self.assertEqual(row, line.replace(" ", ""))
        # The budget's "1.5 (revised)", right-aligned after a number, runs on
        # to the right as the grid shows it.
        budget = os.path.join(EXAMPLES, "budget.sc5")
        self.assertEqual(rendered(run_html(budget), SHOWN)[11],
                         grid_rows(budget)[-1].replace(" ", ""))


# Rows of a sheet of six-character columns A to F (G three, H one), one a
# row, each with what it shows: texts wider than their columns by their
# alignment over empty neighbours and filled ones, repeating labels, and
# numbers too wide for their room.
ROWS = [
    ("a right text runs on to the left", 'C label "right running left" fmt=0x10'),
    ("... up to the filled cell before it",
     'A label "x"\nD label "right running left" fmt=0x10'),
    ("... and to the right where the left is not room enough",
     'A label "abcdefghijkl" fmt=0x10'),
    ("... cut at the next filled cell", 'A label "abcdefgh" fmt=0x10\nB label "b"'),
    ("a centred text runs on both ways", 'C label "centred both ways" fmt=0x18'),
    ("... between two filled cells",
     'A label "x"\nD label "centred both ways" fmt=0x18\nF label "y"'),
    ("... pushed right by the cell before it",
     'A number 1\nB label "r5" fmt=0x10\nC label "ccccccccc" fmt=0x18'),
    ("... and wider than the whole row so far",
     'B label "abcdefghijklmnopqrstuvwxyz0123456789" fmt=0x18'),
    ("a right text running on to the left into a column a text before reaches",
     'A label "aaaaaaaaa"\nC label "bbbbbbbbbbbbbbbbbbbb" fmt=0x10'),
    ("a centred text pushed left into it by the cell after",
     'A label "aaaaaaaa"\nC label "centred text" fmt=0x18\nD label "d"'),
    ("a left text runs on to the right, cut at the next filled cell",
     'A label "left runs right past"\nD label "z"'),
    ("... with none before the next", 'B label "left long"\nC label "right" fmt=0x10'),
    ("a right text at the last column runs on to the left",
     'F label "right at the end wide" fmt=0x10\nG label "c" fmt=0x18'),
    ("right texts that fit and one that runs on",
     'A label "exact6" fmt=0x10\nB label "five5" fmt=0x10\nC label "sevenxx" fmt=0x10'),
    ("repeating labels fill their columns",
     'A repeat "*-"\nB repeat "=-+"\nC repeat "ab"\nG repeat "xy"\nH repeat "q"'),
    ("numbers shortened to their room, # where that is not enough",
     "A number 1234567.891\nB number 123456789012 fmt=0x01\nC number 12.5 fmt=0x20\n"
     "G number 12345\nH number 5"),
    ("markup in a text", 'A label "<&>""x" fmt=0x10\nB repeat "<&"'),
]

# The characters each row shows, left to right, at the places the browser
# laid them out: a character shows unless a later table cell (painted over
# it) covers its middle with a background or a character of its own.
SHOWN = """<script>
const glyphsOf = td => {
  const out = [];
  const walk = n => {
    if (n.nodeType === 3) {
      for (let i = 0; i < n.length; ++i) {
        const r = document.createRange();
        r.setStart(n, i);
        r.setEnd(n, i + 1);
        const b = r.getBoundingClientRect();
        out.push({c: n.data[i], left: b.left, right: b.right});
      }
    } else n.childNodes.forEach(walk);
  };
  walk(td);
  return out;
};
const rows = [...document.querySelectorAll("tbody tr")].map(tr => {
  const cells = [...tr.querySelectorAll("td")].map(td => {
    const style = getComputedStyle(td);
    return {box: td.getBoundingClientRect(), glyphs: glyphsOf(td),
            opaque: style.position !== "static" && style.backgroundColor !== "rgba(0, 0, 0, 0)"};
  });
  const shown = [];
  cells.forEach((cell, i) => cell.glyphs.forEach(g => {
    if (g.c === " ") return;
    const x = (g.left + g.right) / 2;
    const covered = cells.slice(i + 1).some(later =>
      (later.opaque && later.box.left <= x && x < later.box.right) ||
      later.glyphs.some(h => h.c !== " " && h.left <= x && x < h.right));
    if (!covered) shown.push({x: x, c: g.c});
  }));
  return shown.sort((a, b) => a.x - b.x).map(g => g.c).join("");
});
const pre = document.createElement("pre");
pre.id = "measured";
pre.textContent = JSON.stringify(rows);
document.body.appendChild(pre);
</script>"""


def make_rows(directory):
    described = os.path.join(directory, "rows.txt")
    with open(described, "w") as f:
        f.write(f"file {len(ROWS)} 8\nsheet\n")
        for column, width in zip("ABCDEFGH", (6, 6, 6, 6, 6, 6, 3, 1)):
            f.write(f"column {column} {width}\n")
        for number, (_, cells) in enumerate(ROWS, 1):
            f.write(f"row {number}\n{cells}\n")
    path = os.path.join(directory, "rows.sc5")
    subprocess.run([os.environ["SC5MAKE"], described, path], check=True, capture_output=True)
    return path


def grid_rows(path):
    """The grid's rows of a one-sheet file, without their row numbers."""
    lines = subprocess.run([SC5VIEW, "--no-view", path], capture_output=True, check=True,
                           text=True).stdout.splitlines()[2:]
    return [re.sub(r"^ *\d+ ", "", line) for line in lines if re.match(r" *\d+ ", line)]


class Spans(unittest.TestCase):
    def test_a_text_wider_than_its_column_holds_the_grids_characters_of_its_columns(self):
        # Each table cell with a title (a text or number shown other than
        # whole) over columns that hold as many characters as it does holds
        # just what the grid shows in those columns.
        widths = (6, 6, 6, 6, 6, 6, 3, 1)
        starts = [sum(widths[:i]) for i in range(len(widths) + 1)]
        with tempfile.TemporaryDirectory() as d:
            path = make_rows(d)
            grid = grid_rows(path)
            page = run_html(path)
        rows = re.findall(r"<tr><th>\d+</th>(.*?)</tr>", page)
        spanned = 0
        for (what, _), line, row in zip(ROWS, grid, rows):
            with self.subTest(what):
                column = 0
                for attributes, text in re.findall(r"<td([^>]*)>([^<]*)</td>", row):
                    found = re.search(r'colspan="(\d+)"', attributes)
                    span = int(found.group(1)) if found else 1
                    text = html.unescape(text)
                    room = starts[column + span] - starts[column]
                    if "title=" in attributes and len(text) == room:
                        self.assertEqual(text, line.ljust(starts[-1])[starts[column]:][:room])
                        spanned += span > 1
                    column += span
        self.assertGreater(spanned, 5)


def run_html(path):
    return subprocess.run([SC5VIEW, "-t", "html", path], capture_output=True, check=True,
                          text=True).stdout


if __name__ == "__main__":
    unittest.main()
