"""Call overhead of the function runtime against a plain Python function, measured in one run.

    python bench/bench_runtime.py

Each case calls the compiled `call_api` and a Python function of the same signature and the same
steps, with the network and pandas replaced by trivial stand-ins in both, so the ratio is binding,
entry tests, call-time lookup and the body's object calls against the interpreter's own. A ratio
near or below 1 is the goal.
"""
import timeit
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

import ostrel.data._core_ as core


ANSWER = {"success": True, "message": "", "results": [{"F1": 1}]}


class Response:
    def json(self):
        return ANSWER


class Frame:
    empty = False

    def __init__(self, results):
        self.results = results


class Pandas:
    DataFrame = Frame


def get_api():
    return ("cust", "key")


def urljoin(base, url):
    return url


def post(url, data):
    return Response()


pd = Pandas
API_URL = "https://service.invalid"


def call_api(
    url: "str",
    payload: "Dict[str, str]" = {},
    column_info: "Optional[List[Tuple[str, str, Any]]]" = None,
    sort_key: "Optional[Union[str, List[str]]]" = None,
    ascending: "bool" = True,
    preprocessing_1: "Optional[Callable]" = None,
    preprocessing_2: "Optional[Callable]" = None,
) -> "pd.DataFrame":
    if type(url) is not str or type(payload) is not dict:
        raise TypeError
    if column_info is not None and type(column_info) is not list:
        raise TypeError
    cust_id, auth_key = get_api()
    data = {"cust_id": cust_id, "auth_key": auth_key}
    data.update(payload)
    answer = post(urljoin(API_URL, url), data).json()
    if not answer["success"]:
        raise Exception(answer.get("message"))
    df = pd.DataFrame(answer["results"])
    if df.empty:
        raise ValueError("데이터 없음")
    if column_info is None:
        return df


CASES = {
    "positional": (("/stock/m001/hist_info",), {}),
    "keywords": (("/stock/m001/hist_info",), {"payload": {"jcode": "005930"}, "sort_key": "DATE"}),
    "all positional": (("/p", {}, None, None, True, None, None), {}),
}


def measure(fn, args, kwargs, number=200_000):
    def run():
        fn(*args, **kwargs)

    return min(timeit.repeat(run, number=number, repeat=5)) / number


def main():
    for name in ("get_api", "urljoin", "post", "pd"):
        setattr(core, name, globals()[name])
    print(f"{'case':<16}{'ostrel ns':>12}{'python ns':>12}{'ratio':>8}")
    for name, (args, kwargs) in CASES.items():
        ours = measure(core.call_api, args, kwargs)
        base = measure(call_api, args, kwargs)
        print(f"{name:<16}{ours * 1e9:>12.0f}{base * 1e9:>12.0f}{ours / base:>8.2f}")


if __name__ == "__main__":
    main()
