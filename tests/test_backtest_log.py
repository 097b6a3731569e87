import logging
import os
import subprocess
import sys
import textwrap

import pytest

from ostrel.analysis.stock.backtest.log import get_logger

NOTICE = "정리 매매: 주문수량 무시하고 잔고 매도"


def _forget(name):
    logger = logging.getLogger(name)
    for handler in list(logger.handlers):
        logger.removeHandler(handler)
        handler.close()
    logger.setLevel(logging.NOTSET)
    if name:
        logging.Logger.manager.loggerDict.pop(name, None)


@pytest.fixture
def logname(request):
    """A logger name of this test alone; the logger and its handlers are gone afterwards."""
    name = f"ostrel-test.{request.node.name}"
    yield name
    _forget(name)


@pytest.fixture
def default_logger():
    assert not logging.getLogger("Ostrel").handlers
    yield
    _forget("Ostrel")


def consoles(logger):
    return [h for h in logger.handlers if type(h) is logging.StreamHandler]


def files(logger):
    return {os.path.basename(h.baseFilename): h.level for h in logger.handlers if isinstance(h, logging.FileHandler)}


def read(path):
    return path.read_bytes().decode("utf-8") if path.exists() else ""


def test_no_arguments_gives_the_ostrel_logger_on_stderr(default_logger, capsys):
    logger = get_logger()
    assert logger is logging.getLogger("Ostrel")
    assert get_logger() is logger
    assert logger.level == logging.INFO
    assert len(logger.handlers) == 1
    (console,) = consoles(logger)
    assert console.level == logging.INFO and console.formatter is None

    logger.info(NOTICE)
    logger.debug("보이지 않음")
    assert capsys.readouterr().err == NOTICE + "\n"


# Each case: the calls in order (paths as file names in the working directory; "abs:" asks for the
# absolute form), then the logger level, the console level, the level of each file handler, and
# where a record logged at `emit` afterwards lands.
CASES = {
    "level lowered": (
        [{}, {"loglevel": 10}], 10, 10, {}, logging.DEBUG, {"stderr"}),
    # 0 leaves the logger to its ancestors' level, the root's WARNING here.
    "level zero": (
        [{"loglevel": 0}], 0, 0, {}, logging.WARNING, {"stderr"}),
    "same file relative then absolute": (
        [{"logpath": "a.log"}, {"logpath": "abs:a.log", "loglevel": 30}], 30, 30, {"a.log": 30},
        logging.WARNING, {"stderr", "a.log"}),
    "two files": (
        [{"logpath": "a.log", "loglevel": 10}, {"logpath": "b.log"}], 20, 20, {"a.log": 10, "b.log": 20},
        logging.INFO, {"stderr", "a.log", "b.log"}),
    "file kept after a call without path": (
        [{"logpath": "a.log", "loglevel": 30}, {"loglevel": 10}], 10, 10, {"a.log": 30},
        logging.WARNING, {"stderr", "a.log"}),
    "record below an older file handler's level": (
        [{"logpath": "a.log", "loglevel": 30}, {"loglevel": 10}], 10, 10, {"a.log": 30},
        logging.INFO, {"stderr"}),
}


@pytest.mark.parametrize("calls, logger_level, console_level, file_levels, emit, reached", CASES.values(), ids=CASES)
def test_call_sequences(calls, logger_level, console_level, file_levels, emit, reached, logname, tmp_path,
                        monkeypatch, capsys):
    monkeypatch.chdir(tmp_path)
    for kwargs in calls:
        kwargs = dict(kwargs)
        if kwargs.get("logpath", "").startswith("abs:"):
            kwargs["logpath"] = str(tmp_path / kwargs["logpath"][4:])
        logger = get_logger(logname, **kwargs)

    assert logger is logging.getLogger(logname)
    assert logger.level == logger_level
    assert [h.level for h in consoles(logger)] == [console_level]
    assert logger.handlers[0] is consoles(logger)[0]
    assert files(logger) == file_levels

    logger.log(emit, NOTICE)
    for handler in logger.handlers:
        handler.flush()
    got = {"stderr"} if capsys.readouterr().err == NOTICE + "\n" else set()
    got |= {name for name in file_levels if read(tmp_path / name) == NOTICE + "\n"}
    assert got == reached
    assert all(read(tmp_path / name) in ("", NOTICE + "\n") for name in file_levels)


def test_relative_path_is_resolved_at_each_call(logname, tmp_path, monkeypatch):
    (tmp_path / "one").mkdir()
    (tmp_path / "two").mkdir()
    monkeypatch.chdir(tmp_path / "one")
    get_logger(logname, "run.log")
    monkeypatch.chdir(tmp_path / "two")
    logger = get_logger(logname, "run.log")
    assert sorted(h.baseFilename for h in logger.handlers if isinstance(h, logging.FileHandler)) == [
        str(tmp_path / "one" / "run.log"), str(tmp_path / "two" / "run.log")]
    assert len(consoles(logger)) == 1


def test_file_handler_attached_first_serves_as_console(logname, tmp_path, capsys):
    logger = logging.getLogger(logname)
    foreign = logging.FileHandler(tmp_path / "foreign.log")
    foreign.setLevel(logging.ERROR)
    logger.addHandler(foreign)

    get_logger(logname, loglevel=logging.DEBUG)
    assert logger.handlers == [foreign]
    assert foreign.level == logging.DEBUG
    logger.info(NOTICE)
    assert capsys.readouterr().err == ""


def test_empty_name_configures_the_root_logger(tmp_path):
    root = logging.getLogger()
    saved_level, saved_handlers = root.level, list(root.handlers)
    try:
        assert get_logger("", str(tmp_path / "root.log")) is root
    finally:
        for handler in root.handlers:
            if handler not in saved_handlers:
                root.removeHandler(handler)
                handler.close()
        root.setLevel(saved_level)


@pytest.mark.parametrize(
    "args, message",
    [
        ((1,), "Argument 'logname' has incorrect type (expected str, got int)"),
        ((None, b"a.log"), "Argument 'logpath' has incorrect type (expected str, got bytes)"),
        ((None, None, True), "Argument 'loglevel' has incorrect type (expected int, got bool)"),
        ((None, None, 10.0), "Argument 'loglevel' has incorrect type (expected int, got float)"),
        ((None, None, None, None), "get_logger() takes at most 3 positional arguments (4 given)"),
    ],
)
def test_wrong_arguments_configure_nothing(args, message, default_logger):
    with pytest.raises(TypeError) as e:
        get_logger(*args)
    assert str(e.value) == message
    assert not logging.getLogger("Ostrel").handlers


def test_path_object_is_refused(logname, tmp_path):
    with pytest.raises(TypeError, match="expected str, got PosixPath|expected str, got WindowsPath"):
        get_logger(logname, tmp_path / "a.log")
    assert not logging.getLogger(logname).handlers


def test_unopenable_file_fails_after_the_console_is_set(logname, tmp_path):
    with pytest.raises(FileNotFoundError):
        get_logger(logname, str(tmp_path / "missing" / "a.log"), 10)
    logger = logging.getLogger(logname)
    assert logger.level == 10
    assert [h.level for h in consoles(logger)] == [10]
    assert files(logger) == {}


def test_korean_lines_reach_the_file_under_an_ascii_locale(tmp_path):
    # Under a plain C locale the file would otherwise be opened as ASCII and the line dropped.
    script = textwrap.dedent(f"""
        from ostrel.analysis.stock.backtest.log import get_logger
        get_logger("ascii", {str(tmp_path / "run.log")!a}).info({NOTICE!a})
    """)
    env = {k: v for k, v in os.environ.items() if not k.startswith(("LC_", "LANG", "PYTHON"))}
    env.update(LC_ALL="C", PYTHONCOERCECLOCALE="0", PYTHONUTF8="0")
    done = subprocess.run([sys.executable, "-c", script], env=env, capture_output=True, cwd=tmp_path, timeout=60)
    assert done.returncode == 0, done.stderr
    assert b"Traceback" not in done.stderr
    assert (tmp_path / "run.log").read_bytes() == (NOTICE + "\n").encode("utf-8")
