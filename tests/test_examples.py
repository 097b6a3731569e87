"""The README's quick start and the usage examples in docstrings run as written."""
import doctest
import subprocess
import sys
from pathlib import Path

import pytest

import ostrel as osl

ROOT = Path(__file__).resolve().parents[1]


def test_quickstart_prints_a_month_of_prices():
    out = subprocess.run(
        [sys.executable, str(ROOT / "examples" / "quickstart.py")], capture_output=True, text=True, timeout=300
    )
    assert out.returncode == 0, out.stderr
    lines = out.stdout.splitlines()
    assert lines[0].split()[:3] == ["DATE", "SYMBOL", "OPEN"]
    assert lines[1].split()[:3] == ["0", "2023-01-02", "005930"]


@pytest.mark.parametrize("function", [osl.macd])
def test_docstring_example_reproduces_on_the_sample_service(market, function):
    examples = doctest.DocTestParser().get_doctest(function.__doc__, {}, function.__name__, None, 0)
    runner = doctest.DocTestRunner(optionflags=doctest.NORMALIZE_WHITESPACE)
    runner.run(examples)
    assert runner.summarize(verbose=False).failed == 0
