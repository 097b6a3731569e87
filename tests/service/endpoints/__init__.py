"""Endpoint handlers of the sample service, one module per area.

A module of this package registers a handler for one or more endpoint paths::

    from tests.service.endpoints import endpoint, stock_paths

    PATHS = stock_paths("hist_info")  # {"/stock/m001/hist_info": "유가증권", ...}

    @endpoint(*PATHS)
    def hist_info(request, sample):
        market = PATHS[request.path]
        ...
        return [{"F12506": "20230102", ...}, ...]

``request`` is the recorded request (``request.form`` holds the form fields),
``sample`` the sample market. The handler returns the answer's "results",
normally a list of records keyed by field code; raising ServiceError answers
{"success": false, "message": ...}.
Handlers run only for requests that carry both credentials. Every module here
is collected when a service starts: adding an endpoint is adding a file.
"""

import datetime
import importlib
import pkgutil
from typing import Callable

MARKET_FOLDERS = {"유가증권": "m001", "코스닥": "m003"}

HANDLERS: dict = {}  # path -> handler(request, sample) -> results


class ServiceError(Exception):
    """Refusal of a request: its message becomes the answer's "message"."""


def endpoint(*paths: str) -> Callable:
    """Register the decorated handler for each of ``paths``."""

    def register(handler: Callable) -> Callable:
        for path in paths:
            if path in HANDLERS:
                raise ValueError(f"{path} already served by {HANDLERS[path].__module__}")
            HANDLERS[path] = handler
        return handler

    return register


def stock_paths(name: str) -> dict:
    """The stock endpoint ``name`` of both markets: path -> market name."""
    return {f"/stock/{folder}/{name}": market for market, folder in MARKET_FOLDERS.items()}


def form_date(form: dict, key: str) -> datetime.date:
    """The "%Y%m%d" date in field ``key``; a missing or malformed one is refused."""
    try:
        return datetime.datetime.strptime(form[key], "%Y%m%d").date()
    except (KeyError, ValueError):
        raise ServiceError(f"{key}: 날짜 형식 오류") from None


def load() -> dict:
    """Import every handler module of this package and return path -> handler."""
    for module in pkgutil.iter_modules(__path__):
        importlib.import_module(f"{__name__}.{module.name}")
    return dict(HANDLERS)
