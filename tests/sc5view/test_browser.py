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


def rendered(page):
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "page.html")
        with open(path, "w") as f:
            f.write(page.replace("</body>", MEASURE + "</body>"))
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


def run_html(path):
    return subprocess.run([SC5VIEW, "-t", "html", path], capture_output=True, check=True,
                          text=True).stdout


if __name__ == "__main__":
    unittest.main()
