"""The conversion options' table (the compiled OPTIONS) and the front ends
made from it or held against it: the batch's argparse is made from it, and
takes and refuses each option as sc5view and the compiled plan do, in the
same words; the man page's OPTIONS, the bash and zsh completions and the
stub's ConversionOptions each hold every option, and a made-up option
reaches the batch's parser and is missed by each of the files until it is
added there."""

import argparse
import ast
import os
import re
import subprocess
import sys
from typing import Any, Optional

import pytest

from sc5filter import _sc5filter, batch

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
SC5VIEW = os.environ["SC5VIEW"]
QUARTERS = os.path.join(os.environ["EXAMPLES"], "quarters.sc5")
FORMATS = list(_sc5filter.FORMATS)


def read(*path: str) -> str:
    with open(os.path.join(ROOT, *path), encoding="utf-8") as f:
        return f.read()


MANUAL = read("doc", "sc5view.1")
BASH = read("packaging", "completion", "sc5view.bash")
ZSH = read("packaging", "completion", "_sc5view")
STUB = read("python", "sc5filter", "_sc5filter.pyi")


def manual_options() -> str:
    return MANUAL[MANUAL.index(".SH OPTIONS"):MANUAL.index(".SH", MANUAL.index(".SH OPTIONS") + 1)]


def stub_keywords() -> dict[str, str]:
    """ConversionOptions' keywords and their annotations, as written."""
    for node in ast.parse(STUB).body:
        if isinstance(node, ast.ClassDef) and node.name == "ConversionOptions":
            return {item.target.id: ast.unparse(item.annotation) for item in node.body
                    if isinstance(item, ast.AnnAssign) and isinstance(item.target, ast.Name)}
    raise AssertionError("the stub declares no ConversionOptions")


def missed(option: dict[str, Any]) -> list[str]:
    """Where the option is not (yet) written: the man page, bash, zsh, the stub."""
    name, choices = option["name"], option["choices"]
    value = option["kind"] != "flag"
    gaps = []
    roff = name.replace("-", "\\-")
    entry = re.search(r"^\.B[IR]? " + re.escape(roff) + r"\b.*$", manual_options(), re.M)
    if entry is None or not all(choice in entry.group(0) for choice in choices):
        gaps.append("the man page")
    offered = re.search(r'compgen -W "(-t --to[^"]*)"', BASH)
    takes = re.search(r"^\s*(-o \| --output[^)]*)\) continue", BASH, re.M)
    listed = re.search(r"^\s*(?:[-\w]+ \| )*" + re.escape(name) + r"(?: \| [-\w]+)*\)\n\s*"
                       r"mapfile -t COMPREPLY < <\(compgen -W \"([^\"]*)\"", BASH, re.M)
    if (offered is None or name not in offered.group(1).split()
            or (value and (takes is None or name not in takes.group(1).split(" | ")))
            or (choices and (listed is None or listed.group(1).split() != list(choices)))):
        gaps.append("bash")
    declared = re.search(r"^\s*'(?:\([^)]*\)|\*)?" + re.escape(name) + r"\[[^]]*\]([^']*)'"
                     r"|^\s*'\([^)]*\)'\{[-\w]+," + re.escape(name) + r"\}'\[[^]]*\]([^']*)'",
                     ZSH, re.M)
    rest = (declared.group(1) or declared.group(2) or "") if declared else ""
    if declared is None or (value and not rest.startswith(":")) or (
            choices and f"({' '.join(choices)})" not in rest):
        gaps.append("zsh")
    wanted = {"flag": "bool", "number": "int", "text": "str", "choice": "str"}
    annotation = stub_keywords().get(option["keyword"])
    if annotation is None or (option["kind"] in wanted and annotation != wanted[option["kind"]]) \
            or (option["kind"] == "list" and "list" not in annotation):
        gaps.append("the stub")
    return gaps


MADE_UP = {"name": "--made-up", "short": "", "keyword": "made_up", "kind": "choice",
           "choices": ("one", "two"), "range": None, "default": "", "help": "A made-up option",
           "formats": ("xlsx",)}


@pytest.mark.parametrize("option", _sc5filter.OPTIONS, ids=lambda o: o["name"])
def test_every_option_is_in_the_manual_the_completions_and_the_stub(option):
    assert missed(option) == []
    assert option["name"] in subprocess.run([SC5VIEW, "--help"], capture_output=True,
                                            text=True).stdout


def test_the_stub_holds_no_option_the_table_does_not():
    assert set(stub_keywords()) == {option["keyword"] for option in _sc5filter.OPTIONS}


def batch_parser() -> argparse.ArgumentParser:
    parser = argparse.ArgumentParser()
    batch._add_conversion_options(parser)
    return parser


def test_a_made_up_option_reaches_the_batch_and_is_missed_where_it_is_written_out(monkeypatch):
    monkeypatch.setattr(_sc5filter, "OPTIONS", _sc5filter.OPTIONS + (MADE_UP,))
    parser = batch_parser()
    assert parser.parse_args(["--made-up", "two"]).made_up == "two"
    assert parser.parse_args([]).made_up == ""
    assert "--made-up MADE_UP" in parser.format_help() and "A made-up option" in parser.format_help()
    assert missed(MADE_UP) == ["the man page", "bash", "zsh", "the stub"]


# A text each option takes, and one it refuses where its row alone cannot say.
TEXTS = {"columns": ("B:C", "IW"), "delimiter": (";", ";;"), "date_format": ("%d", None),
         "time_format": ("%H", None), "rows": ("2:3", "3:2"), "missing": ("NA", None),
         "sort": ("B,-A", "B,,")}
# A list each option takes, and one it refuses.
LISTS = {"sheets": (["3"], ["0"]), "where": (["B > 1000"], ["B >"])}


def cases(option: dict[str, Any]) -> tuple[Any, str, Optional[tuple[Any, str]]]:
    """A value the option takes with a format it is for; a value or a format
    it refuses (None for none)."""
    kind, keyword = option["kind"], option["keyword"]
    fmt = option["formats"][0] if option["formats"] else "csv"
    good: Any = {"flag": True, "number": (option["range"] or (1, 1))[0],
                 "list": LISTS[keyword][0] if keyword in LISTS else None}.get(kind)
    if kind == "list" and keyword not in LISTS:
        pytest.fail(f"say in LISTS which values {option['name']} takes and refuses")
    if kind == "choice":
        good = option["choices"][-1]
    if kind == "text":
        if keyword not in TEXTS:
            pytest.fail(f"say in TEXTS which values {option['name']} takes and refuses")
        good = TEXTS[keyword][0]
    bad: Optional[tuple[Any, str]] = None
    if option["formats"]:
        bad = (good, next(f for f in FORMATS if f not in option["formats"]))
    elif kind == "choice":
        bad = ("none-such", fmt)
    elif kind == "number" and option["range"]:
        bad = (option["range"][1] + 1, fmt)
    elif kind == "list":
        bad = (LISTS[keyword][1], fmt)
    elif kind == "text" and TEXTS[keyword][1] is not None:
        bad = (TEXTS[keyword][1], fmt)
    return good, fmt, bad


def words(option: dict[str, Any], value: Any) -> list[str]:
    if option["kind"] == "flag":
        return [option["name"]]
    return [option["name"], *(value if isinstance(value, list) else [str(value)])]


@pytest.mark.parametrize("option", _sc5filter.OPTIONS, ids=lambda o: o["name"])
def test_every_option_is_taken_and_refused_alike_by_every_front_end(option, tmp_path):
    good, fmt, bad = cases(option)
    keyword = option["keyword"]
    out = tmp_path / "out"
    sc5view = subprocess.run([SC5VIEW, "-q", "-t", fmt, *words(option, good), "-o", f"{out}/",
                              QUARTERS], capture_output=True, text=True)
    assert sc5view.returncode == 0, sc5view.stderr
    assert _sc5filter.plan(fmt, str(out), {keyword: good}) is None
    taken = vars(batch_parser().parse_args(words(option, good)))
    assert taken[keyword] == good
    batch.check([fmt], str(out), {keyword: good})
    if bad is None:
        return
    value, fmt = bad
    sc5view = subprocess.run([SC5VIEW, "-q", "-t", fmt, *words(option, value), "-o", f"{out}/",
                              QUARTERS], capture_output=True, text=True)
    assert sc5view.returncode == 2
    said = sc5view.stderr.splitlines()[0].removeprefix("sc5view: ")
    assert _sc5filter.plan(fmt, str(out), {keyword: value}) == said
    cli = subprocess.run([sys.executable, "-m", "sc5filter.batch", "-t", fmt, "-o",
                          str(tmp_path / "cli"), *words(option, value), QUARTERS],
                         capture_output=True, text=True)
    assert cli.returncode == 2
    assert cli.stderr.splitlines()[-1].endswith(f"error: {said}")
    assert not (tmp_path / "cli").exists()


def test_sheet_words_go_on_in_the_batch_as_in_sc5view():
    # "--sheet 1 3 FILE" is two sheets and one input, as sc5view takes it.
    parser = batch_parser()
    parser.add_argument("inputs", nargs="*")
    for line in (["--sheet", "1", "3"], ["--sheet", "1,3"], ["--sheet=1", "3"]):
        args = parser.parse_args(_sc5filter.continue_lists([*line, QUARTERS]))
        assert (args.sheets, args.inputs) == (["1,3"], [QUARTERS]), line
    assert _sc5filter.sheet_list(["3,1", "1"]) == [2, 0]
    assert _sc5filter.sheet_list(["0"]) is None
