"""Local HTTPS market-data service for tests and the quick start.

    service = start_sample_service()
    os.environ["REQUESTS_CA_BUNDLE"] = service.ca_path
    ...post form requests to service.url + "/stock/m001/code_info"...
    service.stop()

See ``server`` for answers and recordings, ``sample`` for the market it serves
and ``endpoints`` for adding an endpoint.
"""

from tests.service.endpoints import ServiceError, endpoint, stock_paths
from tests.service.sample import Sample, get_sample
from tests.service.server import Answer, MarketService, RecordedRequest, start_sample_service

__all__ = [
    "Answer",
    "MarketService",
    "RecordedRequest",
    "Sample",
    "ServiceError",
    "endpoint",
    "get_sample",
    "start_sample_service",
    "stock_paths",
]
