"""Stock code tables of the two markets."""

from tests.service.endpoints import endpoint, stock_paths

PATHS = stock_paths("code_info")


@endpoint(*PATHS)
def code_info(request, sample):
    # Listing order, not code order: clients sort for themselves.
    return [
        {"F16013": stock.symbol, "F16002": stock.name, "F16004": stock.name_en}
        for stock in sample.market(PATHS[request.path])
    ]
