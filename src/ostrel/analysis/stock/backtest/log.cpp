// The backtest's logger factory. Loggers live in the logging library's process-wide registry,
// so a repeated call configures the same logger again and reuses the handlers it attached
// before rather than stacking new ones.
#include "runtime.hpp"

namespace nb = nanobind;
namespace rt = ostrel::rt;
using rt::Call;
using rt::Check;

namespace {

const char *const get_logger_doc = R"(
    백테스트용 로거를 생성하거나 기존 로거를 다시 설정해 반환합니다.

    콘솔(표준에러) 핸들러와, 경로가 주어지면 파일 핸들러를 붙입니다. 같은 이름으로 다시
    호출하면 이미 붙은 핸들러를 재사용하고 레벨만 다시 지정합니다. 메시지는 포맷 없이
    그대로 한 줄씩 기록됩니다.

    :param str logname: 로거 이름. None이면 "Ostrel"
    :param str logpath: 로그 파일 경로(절대 또는 현재 디렉토리 기준 상대 경로). None이면 파일 기록 안 함
    :param int loglevel: 로거와 핸들러에 지정할 레벨. None이면 logging.INFO
    :return logging.Logger: 설정된 로거
    )";

enum { LOGNAME, LOGPATH, LOGLEVEL };

using rt::is_instance;

nb::object get_logger(Call &c) {
    nb::object logging = c.global("logging");
    nb::object logname = c.is_none(LOGNAME) ? nb::str("Ostrel") : nb::borrow(c.arg(LOGNAME));
    nb::object loglevel = c.is_none(LOGLEVEL) ? logging.attr("INFO") : nb::borrow(c.arg(LOGLEVEL));

    nb::object logger = logging.attr("getLogger")(logname);
    logger.attr("setLevel")(loglevel);

    // A FileHandler is a StreamHandler too: one attached ahead of every console handler is
    // taken as the console handler.
    nb::object stream_handler_type = logging.attr("StreamHandler");
    nb::object console;
    nb::object handlers = logger.attr("handlers");
    for (nb::handle h : handlers) {
        if (is_instance(h, stream_handler_type)) {
            console = nb::borrow(h);
            break;
        }
    }
    if (!console.is_valid()) console = stream_handler_type();
    console.attr("setLevel")(loglevel);
    logger.attr("addHandler")(console);

    if (c.is_none(LOGPATH)) return logger;

    // Matched by absolute path, computed now: the same relative path names another file after
    // a change of working directory.
    nb::object file_handler_type = logging.attr("FileHandler");
    nb::object file;
    handlers = logger.attr("handlers");
    for (nb::handle h : handlers) {
        if (!is_instance(h, file_handler_type)) continue;
        nb::object base = h.attr("baseFilename");
        if (base.equal(c.global("os").attr("path").attr("abspath")(c.arg(LOGPATH)))) {
            file = nb::borrow(h);
            break;
        }
    }
    // The log lines are Korean: with the locale's encoding they would be lost (or the write
    // would fail) wherever that encoding is not UTF-8.
    if (!file.is_valid()) file = file_handler_type(c.arg(LOGPATH), nb::arg("encoding") = "utf-8");
    file.attr("setLevel")(loglevel);
    logger.attr("addHandler")(file);
    return logger;
}

}  // namespace

OSTREL_MODULE(log, m) {
    m.doc("백테스트 로거 생성");
    m.all({"get_logger"});

    m.import("os");
    m.import("logging");
    m.from_import("typing", {"Optional"});

    m.def({"get_logger", get_logger_doc,
           {{"logname", "Optional[str]", Check::opt_str, rt::d_none()},
            {"logpath", "Optional[str]", Check::opt_str, rt::d_none()},
            {"loglevel", "Optional[int]", Check::opt_int, rt::d_none()}},
           "logging.Logger", get_logger});
}
