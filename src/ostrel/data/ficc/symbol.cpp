// Symbol tables of bonds, listed treasury bonds, FX and FX swaps. Each is fetched by its first
// successful call and the same frame is handed out for the life of the process.
#include "runtime.hpp"

#include <vector>

namespace nb = nanobind;
namespace rt = ostrel::rt;
using rt::Call;

namespace {

struct Column {
    const char *code;
    const char *name;
};

struct SymbolTable {
    const char *path;
    std::vector<Column> columns;  // output order; every column is text
    const char *sort_key;
};

const SymbolTable bond{"/bond/m038/code_info",
                       {{"F16012", "ISIN"}, {"F16013", "SYMBOL"}, {"F16002", "NAME"}, {"F16004", "NAME_EN"}},
                       "ISIN"};

const SymbolTable bond_ktb{
    "/bond/m161/code_info",
    {{"F16012", "ISIN"}, {"F16013", "SYMBOL"}, {"F18192", "ZTC"}, {"F16002", "NAME"}, {"F16004", "NAME_EN"}},
    "ISIN"};

const SymbolTable fx{"/bond/m023/code_info", {{"F16013", "SYMBOL"}, {"F16002", "NAME"}}, "SYMBOL"};

const SymbolTable fx_swap{"/bond/m026/code_info", {{"F16013", "SYMBOL"}, {"F16002", "NAME"}}, "SYMBOL"};

const char *const symbol_bond_doc = R"(
    채권 종목 코드를 반환하는 함수

    - ISIN 종목코드순으로 정렬.
    - API URL: `/bond/m038/code_info`

    :return pd.DataFrame: 채권 종목 코드 데이터프레임

    | 열 이름 | 뜻 | 데이터 타입 |
    |---|---|---|
    | ISIN | ISIN 종목코드 | str |
    | SYMBOL | 단축 종목코드 | str |
    | NAME | 한글 종목명 | str |
    | NAME_EN | 영문 종목명 | str |

    ##### 예제 코드
    ```python
    import ostrel as osl

    df = osl.symbol_bond()
    ```
    )";

const char *const symbol_bond_ktb_doc = R"(
    장내 국채 종목 코드를 반환하는 함수

    - ISIN 종목코드순으로 정렬.
    - API URL: `/bond/m161/code_info`

    :return pd.DataFrame: 장내 국채 종목 코드 데이터프레임

    | 열 이름 | 뜻 | 데이터 타입 |
    |---|---|---|
    | ISIN | ISIN 종목코드 | str |
    | SYMBOL | 단축 종목코드 | str |
    | ZTC | 국고채권지표종목ZTC코드 | str |
    | NAME | 한글 종목명 | str |
    | NAME_EN | 영문 종목명 | str |

    ##### 예제 코드
    ```python
    import ostrel as osl

    df = osl.symbol_bond_ktb()
    ```
    )";

const char *const symbol_fx_doc = R"(
    외환정보 종목 목록을 반환하는 함수

    - 단축 종목코드순으로 정렬
    - API URL: `/bond/m023/code_info`

    :return pd.DataFrame: 외환정보 종목 목록 데이터프레임

    | 열 이름 | 뜻 | 데이터 타입 |
    |---|---|---|
    | SYMBOL | 단축 종목코드 | str |
    | NAME | 한글 종목명 | str |

    ##### 예제 코드
    ```python
    import ostrel as osl

    df = osl.symbol_fx()
    ```
    )";

const char *const symbol_fx_swap_doc = R"(
    외환스왑 종목 목록을 반환하는 함수

    - 단축 종목코드순으로 정렬
    - API URL: `/bond/m026/code_info`

    :return pd.DataFrame: 외환스왑 종목 목록 데이터프레임

    | 열 이름 | 뜻 | 데이터 타입 |
    |---|---|---|
    | SYMBOL | 단축 종목코드 | str |
    | NAME | 한글 종목명 | str |

    ##### 예제 코드
    ```python
    import ostrel as osl

    df = osl.symbol_fx_swap()
    ```
    )";

nb::object symbol_table(Call &c) {
    const SymbolTable &table = *static_cast<const SymbolTable *>(c.data());
    // A fresh table per call: call_api must never see a list another call could have changed.
    nb::list column_info;
    for (const Column &column : table.columns) column_info.append(nb::make_tuple(column.code, column.name, "string"));

    nb::object df = c.global("call_api")(table.path, nb::arg("column_info") = column_info,
                                         nb::arg("sort_key") = table.sort_key);
    // Only ASCII spaces go: the service pads and splits Korean names with them, while any other
    // blank in a name is the issuer's own.
    rt::set_item(df, nb::str("NAME"), df["NAME"].attr("str").attr("replace")(" ", ""));
    return df;
}

}  // namespace

OSTREL_MODULE(symbol, m) {
    m.doc("ostrel.data.ficc.symbol 모듈은 채권, 외환 등의 심볼(코드) 정보를 제공합니다.\n\n");
    m.set("__module_order__", nb::int_(1));
    m.all({"symbol_bond", "symbol_bond_ktb", "symbol_fx", "symbol_fx_swap"});

    m.from_import("functools", {"cache"});
    m.import_as("pandas", "pd");
    m.from_import("ostrel.data._core_", {"call_api"});

    m.def({"symbol_bond", symbol_bond_doc, {}, "pd.DataFrame", symbol_table, &bond}, "cache");
    m.def({"symbol_bond_ktb", symbol_bond_ktb_doc, {}, "pd.DataFrame", symbol_table, &bond_ktb}, "cache");
    m.def({"symbol_fx", symbol_fx_doc, {}, "pd.DataFrame", symbol_table, &fx}, "cache");
    m.def({"symbol_fx_swap", symbol_fx_swap_doc, {}, "pd.DataFrame", symbol_table, &fx_swap}, "cache");
}
