"""The local market-data service itself, driven with plain requests."""

import datetime

import pytest
import requests

from ostrel.utils import ticksize
from tests.service.sample import (
    CHG_FALL, CHG_LOWER_LIMIT, CHG_RISE, CHG_UNCHANGED, CHG_UPPER_LIMIT, HOLIDAYS, LIMIT_RATE, LOWER, UPPER,
    get_sample,
)

CREDENTIALS = [("cust_id", "c"), ("auth_key", "k")]


@pytest.fixture
def svc(service):
    service.reset()
    return service


def post(svc, path, fields=CREDENTIALS):
    return requests.post(svc.url + path, fields)


def test_records_fields_in_body_order(svc):
    fields = [("cust_id", "c"), ("auth_key", "k"), ("jcode", "005930"), ("sdate", ""), ("edate", "20230131")]
    post(svc, "/stock/m001/hist_info?x=1", fields)

    (request,) = svc.requests
    assert (request.method, request.path, request.query) == ("POST", "/stock/m001/hist_info", "x=1")
    assert request.content_type == "application/x-www-form-urlencoded"
    assert request.fields == fields
    assert request.form["sdate"] == ""


@pytest.mark.parametrize("path, market, symbols", [
    ("/stock/m001/code_info", "유가증권", {"005930": "삼성전자", "000660": "SK하이닉스", "035420": "NAVER"}),
    ("/stock/m003/code_info", "코스닥", {"247540": "에코프로비엠", "091990": "셀트리온헬스케어"}),
])
def test_code_tables(svc, path, market, symbols):
    answer = post(svc, path).json()

    assert answer["success"] is True
    assert {row["F16013"]: row["F16002"] for row in answer["results"]} == symbols


@pytest.mark.parametrize("method, path, fields, status, message", [
    ("POST", "/stock/m999/nothing", CREDENTIALS, 200, "존재하지 않는 API"),
    ("POST", "/stock/m001/code_info", [("cust_id", "c")], 200, "인증 실패"),
    ("POST", "/stock/m001/code_info", [("cust_id", "c"), ("auth_key", "")], 200, "인증 실패"),
    ("GET", "/stock/m001/code_info", None, 405, "POST"),
])
def test_refusals(svc, method, path, fields, status, message):
    response = requests.request(method, svc.url + path, data=fields)

    assert response.status_code == status
    answer = response.json()
    assert answer["success"] is False
    assert message in answer["message"]


def test_test_answers_come_before_the_sample(svc):
    path = "/stock/m001/code_info"
    svc.answer_results(path, [{"F16013": "111111"}])
    svc.answer(path, {"success": False, "message": "first"}, status=500, once=True)
    svc.answer_with(path, lambda request: {"success": True, "echo": request.fields}, once=True)

    first, second, third = (post(svc, path) for _ in range(3))

    assert (first.status_code, first.json()["message"]) == (500, "first")
    assert second.json()["echo"] == [list(pair) for pair in CREDENTIALS]
    assert third.json()["results"] == [{"F16013": "111111"}]
    svc.reset()
    assert len(post(svc, path).json()["results"]) == 3


def test_raw_answer(svc):
    svc.answer_raw("/any/path", b"<html>busy</html>", status=503, content_type="text/html")

    response = post(svc, "/any/path")

    assert (response.status_code, response.headers["Content-Type"]) == (503, "text/html")
    assert response.content == b"<html>busy</html>"


def test_failing_responder_still_answers(svc):
    svc.answer_with("/broken", lambda request: 1 / 0)

    response = post(svc, "/broken")

    assert response.status_code == 500
    assert response.json()["success"] is False


# --- the sample market ---------------------------------------------------------------------


def test_trading_days():
    days = get_sample().trading_days

    assert (days[0], days[-1]) == (datetime.date(2022, 1, 3), datetime.date(2024, 12, 30))
    assert list(days) == sorted(set(days))
    assert all(day.weekday() < 5 and day not in HOLIDAYS for day in days)
    assert datetime.date(2023, 1, 2) in days and datetime.date(2023, 1, 24) not in days


@pytest.mark.parametrize("symbol", sorted(get_sample().stocks))
def test_daily_records_are_consistent(symbol):
    sample = get_sample()
    days = sample.daily[symbol]
    limit_days = dict(sample.stocks[symbol].limit_days)

    assert [day.date for day in days] == list(sample.trading_days)
    for prev, day in zip(days, days[1:]):
        assert day.low <= min(day.open, day.close) <= max(day.open, day.close) <= day.high
        assert day.close - prev.close == day.chg
        assert day.close_notadj * day.shares == day.marketcap
        for price in (day.open_notadj, day.high_notadj, day.low_notadj, day.close_notadj):
            assert price % ticksize(price) == 0
        limit = limit_days.get(day.date)
        by_sign = CHG_RISE if day.chg > 0 else CHG_FALL if day.chg < 0 else CHG_UNCHANGED
        assert day.chg_type == {UPPER: CHG_UPPER_LIMIT, LOWER: CHG_LOWER_LIMIT}.get(limit, by_sign)
        # Only the listed days come near a limit.
        assert (abs(day.chg_pct_notadj) > 25) == (limit is not None)
        assert abs(day.chg_pct_notadj) <= LIMIT_RATE * 100


def test_split_keeps_adjusted_prices_continuous():
    stock = get_sample().stocks["035420"]
    days = get_sample().daily["035420"]
    i = next(i for i, day in enumerate(days) if day.date == stock.split.date)
    before, on = days[i - 1], days[i]

    assert on.ex_event == "99"
    assert on.shares == before.shares * stock.split.ratio
    assert before.close_notadj > 4 * on.close_notadj  # as traded, the price drops
    assert abs(on.chg_pct) < 15  # adjusted, it runs on
    assert before.close * stock.split.ratio == pytest.approx(before.close_notadj, abs=stock.split.ratio)
