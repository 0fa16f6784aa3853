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


# For each stored cell, row by row: how far its text reaches past the
# cell's right edge, and what a click halfway there lands on: the cell
# itself where its text shows running on, else what is painted over it
# (the next cell) or what shows where it is clipped.
RUN_ON = """<script>
const rows = [...document.querySelectorAll("tbody tr")].map(tr =>
  [...tr.querySelectorAll("td")].filter(td => td.textContent !== "").map(td => {
    const box = td.getBoundingClientRect();
    const range = document.createRange();
    range.selectNodeContents(td);
    const past = range.getBoundingClientRect().right - box.right;
    const hit = document.elementFromPoint(box.right + Math.max(past / 2, 1),
                                          box.top + box.height / 2);
    return {past: past, over: hit === td ? "itself" : hit.textContent};
  }));
const pre = document.createElement("pre");
pre.id = "measured";
pre.textContent = JSON.stringify(rows);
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


    def test_a_text_runs_on_over_empty_cells_up_to_the_next_stored_one(self):
        with tempfile.TemporaryDirectory() as d:
            described = os.path.join(d, "run_on.txt")
            with open(described, "w") as f:
                f.write("file 3 3\nsheet\ncolumn A 6\ncolumn B 6\ncolumn C 6\n"
                        "row 1\nA label \"running on\"\n"
                        "row 2\nA label \"cut short\"\nB label \"next\"\n"
                        "row 3\nA label \"right, no room left\" fmt=0x10\n")
            path = os.path.join(d, "run_on.sc5")
            subprocess.run([os.environ["SC5MAKE"], described, path], check=True,
                           capture_output=True)
            (running,), (cut, _), (right,) = rendered(run_html(path), RUN_ON)
        self.assertGreater(running["past"], 6)
        self.assertEqual(running["over"], "itself")
        self.assertGreater(cut["past"], 6)  # laid out past its edge, but covered
        self.assertEqual(cut["over"], "next")
        self.assertGreater(right["past"], 6)
        self.assertEqual(right["over"], "itself")
        # The budget's "1.5 (revised)", right-aligned after a number, runs on
        # to the right as the grid shows it.
        revised = rendered(run_html(os.path.join(EXAMPLES, "budget.sc5")), RUN_ON)[11][-1]
        self.assertGreater(revised["past"], 0)
        self.assertEqual(revised["over"], "itself")


def run_html(path):
    return subprocess.run([SC5VIEW, "-t", "html", path], capture_output=True, check=True,
                          text=True).stdout


if __name__ == "__main__":
    unittest.main()
