"""The README's quick start and the usage examples in docstrings run as written; its set-up
commands pin the build and are what CI runs."""
import doctest
import re
import subprocess
import sys
import tomllib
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


def readme_commands():
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    blocks = [block.split("```", 1)[0] for block in text.split("```sh\n")[1:]]
    return [line for block in blocks for line in block.splitlines() if line.strip()]


def test_readme_set_up_pins_the_build_tools_for_every_pip():
    # Older pip hands PIP_CONSTRAINT to the isolated build environment; newer pip only
    # PIP_BUILD_CONSTRAINT. Either way every build requirement must have its pin.
    commands = readme_commands()
    assert len(commands) == 2
    for command in commands:
        assert 'PIP_CONSTRAINT="$PWD/constraints.txt" PIP_BUILD_CONSTRAINT="$PWD/constraints.txt"' in command
    pins = {}
    for line in (ROOT / "constraints.txt").read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            name, version = line.split("==")
            pins[re.sub(r"[-_.]+", "-", name).lower()] = version
    build = tomllib.loads((ROOT / "pyproject.toml").read_text(encoding="utf-8"))["build-system"]["requires"]
    names = [re.sub(r"[-_.]+", "-", re.match(r"[A-Za-z0-9._-]+", req).group()).lower() for req in build]
    assert {"scikit-build-core", "nanobind", "cmake", "ninja"} <= set(names)
    assert [name for name in names if name not in pins] == []


def test_ci_runs_the_readme_test_command_as_written():
    test_command = readme_commands()[1]
    assert test_command.endswith("-m pytest -q -p no:cacheprovider")
    ci = (ROOT / ".ci" / "run").read_text(encoding="utf-8").splitlines()
    assert any(line.startswith(test_command + " ") or line == test_command for line in ci)
