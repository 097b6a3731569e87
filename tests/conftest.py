"""Shared fixtures: the local market-data service and a client pointed at it.

Only ``market`` needs the compiled client core; the rest of the suite runs
without it.
"""

import pytest

# The shared indicator checks assert from a helper module; let pytest explain their failures too.
pytest.register_assert_rewrite("tests.indicator_table")

from tests.service import MarketService  # noqa: E402


@pytest.fixture(scope="session")
def service():
    """The local HTTPS service with the sample market, trusted by requests for the session."""
    with MarketService() as running, pytest.MonkeyPatch.context() as session_patch:
        session_patch.setenv("REQUESTS_CA_BUNDLE", running.ca_path)
        yield running


@pytest.fixture
def market(service, monkeypatch):
    """The service, fresh for this test, with the package's client pointed at it.

    Answers set and requests recorded by earlier tests are gone, test
    credentials are in place and the stock code tables are not yet fetched.
    """
    import ostrel.api
    from ostrel.data import _core_
    from ostrel.data.stock import symbol

    service.reset()
    monkeypatch.setattr(_core_, "API_URL", service.url)
    monkeypatch.setattr(ostrel.api, "_credentials", None)
    monkeypatch.setenv("OSTREL_CUST_ID", "test-cust")
    monkeypatch.setenv("OSTREL_AUTH_KEY", "test-key")
    symbol._clear_cache()
    yield service
    symbol._clear_cache()
