// Client core of the market-data service: one form POST per call, the answer shaped into a
// DataFrame by a column table.
#include "runtime.hpp"

#include <vector>

namespace nb = nanobind;
namespace rt = ostrel::rt;
using rt::Call;
using rt::Check;

namespace {

// Docstring for call_api. The parameters it lists follow the order of the registration at the
// bottom of the file.
const char *const call_api_doc = R"(
    API 서버에 요청을 보내고 결과를 pandas 데이터프레임으로 반환합니다.

    :param str url: API 엔드포인트 경로. 예) "/stock/m001/hist_info"
    :param dict payload: 인증 정보 뒤에 보낼 요청 필드
    :param list column_info: (필드코드, 컬럼명, 타입) 튜플의 리스트. None이면 필드코드 그대로 반환
    :param sort_key: 정렬 기준 컬럼명 또는 컬럼명 리스트
    :param bool ascending: 오름차순 정렬 여부
    :param preprocessing_1: 컬럼명 변경 후 호출되는 전처리 함수
    :param preprocessing_2: 파생 컬럼 생성 후 호출되는 전처리 함수
    :return pd.DataFrame: 결과 데이터프레임
    )";

const char *const format_columns_doc = R"(
    API 결과 데이터프레임의 컬럼명, 타입, 순서를 컬럼 정보에 맞게 변환합니다.

    :param pd.DataFrame df: 필드코드를 컬럼명으로 가진 데이터프레임
    :param list column_info: (필드코드, 컬럼명, 타입) 튜플의 리스트
    :param sort_key: 정렬 기준 컬럼명 또는 컬럼명 리스트
    :param bool ascending: 오름차순 정렬 여부
    :param preprocessing_1: 컬럼명 변경 후 호출되는 전처리 함수
    :param preprocessing_2: 파생 컬럼 생성 후 호출되는 전처리 함수
    :return pd.DataFrame: 변환된 데이터프레임
    )";

// Positions of call_api's arguments. They follow the parameter order given to its registration
// below, so the two must change together.
enum { URL, PAYLOAD, COLUMN_INFO, SORT_KEY, ASCENDING, PRE_1, PRE_2 };

nb::object call_api(Call &c) {
    // The two items returned by get_api() become cust_id and auth_key, in that order.
    auto credentials = rt::unpack(c.global("get_api")(), 2);
    nb::dict data;
    data[rt::key("cust_id")] = credentials[0];
    data[rt::key("auth_key")] = credentials[1];
    // The payload is merged after the credentials, so a payload key named cust_id or auth_key
    // replaces them. A payload that cannot be merged raises the pending Python error.
    if (PyDict_Update(data.ptr(), c.arg(PAYLOAD).ptr()) < 0) throw nb::python_error();

    // When url starts with a slash, urljoin replaces any path in API_URL and keeps only its scheme
    // and host.
    nb::object url = c.global("urljoin")(c.global("API_URL"), c.arg(URL));
    // Certificate verification stays on (requests' default, which honours REQUESTS_CA_BUNDLE).
    nb::object answer = c.global("post")(url, data).attr(rt::key("json"))();

    // A falsy success field raises a plain Exception carrying the service's message, or None when
    // the answer has no message.
    if (!rt::truth(answer[rt::key("success")]))
        rt::raise_with(PyExc_Exception, answer.attr(rt::key("get"))(rt::key("message")));

    nb::object df = c.global("pd").attr(rt::key("DataFrame"))(answer[rt::key("results")]);
    // DataFrame.empty is true when either axis has length zero, so an answer with no result rows
    // raises ValueError here and never reaches format_columns.
    if (rt::truth(df.attr(rt::key("empty")))) rt::raise(PyExc_ValueError, "데이터 없음");
    // Without a column table, the frame keeps the service's field codes as column names, and
    // sort_key, ascending and both hooks are ignored.
    if (c.is_none(COLUMN_INFO)) return df;

    // Every option is passed by keyword, so this call does not depend on the parameter order of
    // format_columns.
    return c.global("format_columns")(df, nb::arg("column_info") = c.arg(COLUMN_INFO),
                                      nb::arg("sort_key") = c.arg(SORT_KEY), nb::arg("ascending") = c.arg(ASCENDING),
                                      nb::arg("preprocessing_1") = c.arg(PRE_1),
                                      nb::arg("preprocessing_2") = c.arg(PRE_2));
}

// Positions of format_columns' arguments, tied to its registration order in the same way as the
// enum above.
enum { F_DF, F_COLUMN_INFO, F_SORT_KEY, F_ASCENDING, F_PRE_1, F_PRE_2 };

// One row of column_info: the service field code, the output column name and the target type.
struct Entry {
    nb::object code, column, type;
};

bool has_column(nb::handle df, const char *name) { return rt::truth(df.attr("columns").attr("__contains__")(name)); }

// The service sends a time of day as HHMMSS followed by two more digits.
nb::object hhmmss_text(nb::handle times) {
    // Floor division by 100 drops the two trailing digits, and the text is then left-padded with
    // zeros. For example, 9301500 becomes 93015, then the text 93015, then 093015.
    nb::object text = (times.attr("__floordiv__")(100)).attr("astype")(nb::str("str"));
    return text.attr("str").attr("pad")(6, nb::arg("fillchar") = "0");
}

nb::object format_columns(Call &c) {
    nb::handle table = c.arg(F_COLUMN_INFO);
    // Every entry is unpacked before the frame is touched, so a bad table changes nothing.
    std::vector<Entry> entries;
    // Column_order keeps the table order, including derived columns with an empty code, and sets
    // the final column order of the result.
    nb::list column_order;
    for (nb::handle item : table) {
        auto e = rt::unpack(item, 3);
        column_order.append(e[1]);
        entries.push_back({e[0], e[1], e[2]});
    }
    nb::dict rename_dict;
    // Only entries with a non-empty code are renamed; an empty code marks a column the service
    // does not send.
    for (const Entry &e : entries)
        if (!e.code.equal(nb::str(""))) rename_dict[e.code] = e.column;

    nb::object df = c.arg(F_DF).attr("rename")(nb::arg("columns") = rename_dict);
    // Preprocessing_1 sees the renamed frame. Its return value is dropped, so it must change the
    // frame in place.
    if (!c.is_none(F_PRE_1)) c.arg(F_PRE_1)(df);

    // Derived columns are set to None only after preprocessing_1 has run, so anything that hook
    // wrote under such a name is overwritten. Preprocessing_2, which runs after this step, is the
    // hook that sees them.
    for (const Entry &e : entries)
        if (e.code.equal(nb::str(""))) rt::set_item(df, e.column, nb::none());

    nb::dict type_dict;
    // Keyed by output name, so a name listed twice keeps the type of its last entry.
    for (const Entry &e : entries) type_dict[e.column] = e.type;
    if (!c.is_none(F_PRE_2)) c.arg(F_PRE_2)(df);
    // The loop below deletes converted columns from this copy, because removing keys from
    // type_dict while iterating over it would raise RuntimeError.
    nb::dict type_dict_copy = nb::borrow<nb::dict>(type_dict.attr("copy")());

    nb::object pd = c.global("pd");
    nb::object datetime = c.global("datetime");
    nb::object is_string_dtype = c.global("is_string_dtype");
    nb::object is_datetime64_any_dtype = c.global("is_datetime64_any_dtype");
    nb::object is_integer_dtype = c.global("is_integer_dtype");
    nb::object to_datetime = pd.attr("to_datetime");
    nb::object builtin_str = c.global("str");
    nb::object builtin_int = c.global("int");
    const char *ymdhms = "%Y%m%d%H%M%S";

    // The loop follows column_info order, and that order matters. TIME needs DATETIME converted
    // first, and DATETIME finds DATE already converted only if DATE is listed before it.
    for (auto [column, type] : type_dict) {
        if (type.equal(datetime.attr("datetime"))) {
            if (column.equal(nb::str("DATE"))) {
                nb::object date = df["DATE"];
                // Non-string dates are mapped through str before parsing; for example, the integer
                // 20220103 becomes the text 20220103 and then the date 2022-01-03.
                rt::set_item(df, nb::str("DATE"), rt::truth(is_string_dtype(date)) ? to_datetime(date)
                                                               : to_datetime(date.attr("map")(builtin_str)));
            } else if (column.equal(nb::str("DATETIME"))) {
                if (has_column(df, "DATE")) {
                    if (rt::truth(is_string_dtype(df["DATE"]))) rt::set_item(df, nb::str("DATE"), to_datetime(df["DATE"]));
                    // A string DATETIME is turned into int so that hhmmss_text can floor-divide
                    // it.
                    if (rt::truth(is_string_dtype(df["DATETIME"]))) rt::set_item(df, nb::str("DATETIME"), df["DATETIME"].attr("map")(builtin_int));
                    nb::object date = df["DATE"];
                    nb::object day_text;
                    if (rt::truth(is_datetime64_any_dtype(date))) {
                        day_text = date.attr("dt").attr("strftime")("%Y%m%d");
                    } else if (rt::truth(is_integer_dtype(date))) {
                        day_text = to_datetime(date.attr("map")(builtin_str)).attr("dt").attr("strftime")("%Y%m%d");
                    } else {
                        rt::raise(PyExc_Exception, "DATETIME 열을 처리할 수 없음.");
                    }
                    // The day and time texts are joined and parsed together. For example, DATE
                    // 2022-01-03 with DATETIME 9301500 gives 20220103 joined with 093015, which
                    // parses as 2022-01-03 09:30:15.
                    rt::set_item(df, nb::str("DATETIME"), to_datetime(day_text.attr("__add__")(hhmmss_text(df["DATETIME"])),
                                                 nb::arg("format") = ymdhms));
                } else {
                    // With no DATE column only the time of day is parsed, so the date part is the
                    // parser's default rather than a trading day.
                    rt::set_item(df, nb::str("DATETIME"), to_datetime(hhmmss_text(df["DATETIME"]), nb::arg("format") = "%H%M%S"));
                }
            } else {
                rt::raise(PyExc_Exception, "datetime 형식의 열이름은 DATE 또는 DATETIME 이어야만 함.");
            }
            // Converted columns leave the copy so the later astype does not cast them again.
            nb::del(type_dict_copy[column]);
        } else if (type.equal(datetime.attr("time"))) {
            if (!column.equal(nb::str("TIME"))) rt::raise(PyExc_Exception, "time 형식의 열이름은 TIME 이어야만 함.");
            // TIME is read from DATETIME, which must already hold datetime64 values, so DATETIME
            // has to be listed, and converted, before TIME.
            if (!has_column(df, "DATETIME") || !rt::truth(is_datetime64_any_dtype(df["DATETIME"])))
                rt::raise(PyExc_Exception, "TIME 열을 처리할 수 없음.");
            rt::set_item(df, nb::str("TIME"), df["DATETIME"].attr("dt").attr("time"));
            nb::del(type_dict_copy[column]);
        }
    }

    for (auto [column, type] : type_dict_copy) {
        (void) type;
        // Listed columns the service did not return are created as None, so that astype and the
        // column selection below do not fail on a missing name.
        if (!rt::truth(df.attr("columns").attr("__contains__")(column))) rt::set_item(df, column, nb::none());
    }
    df = df.attr("astype")(type_dict_copy);
    // Selecting by column_order both reorders the columns and drops any that are not in the table,
    // including extra service fields and unlisted columns added by the hooks.
    df = df[column_order];
    // Sorting runs after the casts, so DATE and DATETIME sort as timestamps rather than as text.
    if (!c.is_none(F_SORT_KEY)) df = df.attr("sort_values")(c.arg(F_SORT_KEY), nb::arg("ascending") = c.arg(F_ASCENDING));
    // Drop=True discards the old index, so rows are numbered from 0 in sorted order.
    return df.attr("reset_index")(nb::arg("drop") = true);
}

}  // namespace

OSTREL_MODULE(_core_, m) {
    m.doc("시장 데이터 API 요청과 결과 데이터프레임 변환\n\n");
    m.all({"call_api", "format_columns"});

    // These imports supply the names that call_api and format_columns fetch through global(), such
    // as pd, urljoin, post, get_api and the dtype checks.
    m.import("datetime");
    nb::object warnings = m.import("warnings");
    m.from_import("collections", {"OrderedDict"});
    m.from_import("typing", {"Any", "Callable", "Dict", "List", "Optional", "Tuple", "Union"});
    m.from_import("urllib.parse", {"urljoin"});
    m.import_as("pandas", "pd");
    m.from_import("ostrel.api", {"get_api"});
    m.from_import("pandas.api.types", {"is_datetime64_any_dtype", "is_integer_dtype", "is_string_dtype"});
    m.from_import("requests", {"post"});

    // Every warning of the process is ignored from here on, unless a later filter wins.
    warnings.attr("filterwarnings")("ignore");

    nb::object os = nb::module_::import_("os");
    // API_URL is read once, at import. Changing OSTREL_API_URL afterwards has no effect on calls
    // made through this module.
    nb::object url = os.attr("environ").attr("get")("OSTREL_API_URL");
    m.set("API_URL", url.is_none() ? nb::str("https://api.ostrel.invalid") : url);

    // The parameter order here must match the first enum. Payload defaults to an empty dict, so a
    // call may send only the credentials.
    m.def({"call_api", call_api_doc,
           {{"url", "str", Check::str},
            {"payload", "Dict[str, str]", Check::dict, rt::d_dict()},
            {"column_info", "Optional[List[Tuple[str, str, Any]]]", Check::opt_list, rt::d_none()},
            {"sort_key", "Optional[Union[str, List[str]]]", Check::any, rt::d_none()},
            {"ascending", "bool", Check::any, rt::d_bool(true)},
            {"preprocessing_1", "Optional[Callable]", Check::any, rt::d_none()},
            {"preprocessing_2", "Optional[Callable]", Check::any, rt::d_none()}},
           "pd.DataFrame", call_api});

    // Df has no check, so any object is accepted, and a wrong type fails only when rename is
    // called on it.
    m.def({"format_columns", format_columns_doc,
           {{"df", "pd.DataFrame"},
            {"column_info", "List[Tuple[str, str, Any]]", Check::list},
            {"sort_key", "Optional[Union[str, List[str]]]", Check::any, rt::d_none()},
            {"ascending", "bool", Check::any, rt::d_bool(true)},
            {"preprocessing_1", "Optional[Callable]", Check::any, rt::d_none()},
            {"preprocessing_2", "Optional[Callable]", Check::any, rt::d_none()}},
           "pd.DataFrame", format_columns});
}
