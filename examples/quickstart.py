"""Quick start: a month of Samsung Electronics prices, from the bundled sample service.

Run from anywhere:  python examples/quickstart.py

The sample service stands in for the market-data service, so no account is
needed. With an account, ``osl.set_api("<customer id>", "<auth key>")`` followed
by the same call is all it takes.
"""

import os
import sys
from pathlib import Path

# The sample service lives with the tests, at the repository root.
sys.path.insert(0, str(Path(__file__).resolve().parents[1]))

import ostrel as osl  # noqa: E402
from ostrel.data import _core_  # noqa: E402
from tests.service import start_sample_service  # noqa: E402


def main() -> None:
    service = start_sample_service()
    try:
        os.environ["REQUESTS_CA_BUNDLE"] = service.ca_path
        _core_.API_URL = service.url
        osl.set_api("demo", "demo")

        print(osl.daily_stock("005930", "20230102", "20230131"))
        # Sector indices: the composite index of each market is sector "1".
        print(osl.daily_kospi_index("1", "20230102", "20230131"))
        print(osl.daily_index("코스닥", "1", "20230102", "20230131"))
    finally:
        service.stop()


if __name__ == "__main__":
    main()
