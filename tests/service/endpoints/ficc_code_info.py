"""Symbol tables of bonds, exchange-listed treasury bonds, FX and FX swaps.

Rows come in listing order, not code order, and Korean names carry the spaces
the service pads and splits them with: clients sort and clean for themselves.
One bond has no English name, as newly listed issues often do.
"""

from tests.service.endpoints import endpoint

BONDS = [
    {"F16012": "KR6005931DA1", "F16013": "B593101", "F16002": "삼성전자 51-2",
     "F16004": "SAMSUNG ELECTRONICS 51-2"},
    {"F16012": "KR103502GD94", "F16013": "B350209", "F16002": "국고채권 03250-2809(23-7)",
     "F16004": "KTB 03250-2809(23-7)"},
    {"F16012": "KR6000661DB3", "F16013": "B066101", "F16002": "SK하이닉스 232-1",
     "F16004": "SK hynix 232-1"},
    {"F16012": "KR310210GE11", "F16013": "B102101", "F16002": " 통안증권 03540-2506-02 ",
     "F16004": "MSB 03540-2506-02"},
    {"F16012": "KR2001031DC7", "F16013": "B010301", "F16002": "서울 도시철도 23-12"},
]

TREASURY_BONDS = [
    {"F16012": "KR103502GE10", "F16013": "KTB10Y", "F18192": "KR103502GE10",
     "F16002": "국고 03500-3406(24-4)", "F16004": "KTB 03500-3406(24-4)"},
    {"F16012": "KR103501GE37", "F16013": "KTB03Y", "F18192": "KR103501GE37",
     "F16002": "국고 03250-2706(24-3)", "F16004": "KTB 03250-2706(24-3)"},
    {"F16012": "KR103502GD94", "F16013": "KTB05Y", "F18192": "KR103502GD94",
     "F16002": "국고 03250-2809(23-7)", "F16004": "KTB 03250-2809(23-7)"},
    {"F16012": "KR103503GE22", "F16013": "KTB30Y", "F18192": "KR103503GE22",
     "F16002": "국고 03125-5403(24-2)", "F16004": "KTB 03125-5403(24-2)"},
]

FX = [
    {"F16013": "USDKRW", "F16002": "미국 달러"},
    {"F16013": "JPYKRW", "F16002": "일본 엔 (100엔)"},
    {"F16013": "EURKRW", "F16002": "유로"},
    {"F16013": "CNHKRW", "F16002": "중국 위안 (역외)"},
]

FX_SWAPS = [
    {"F16013": "USDKRW1M", "F16002": "미국 달러 스왑 1개월"},
    {"F16013": "USDKRW1W", "F16002": "미국 달러 스왑 1주"},
    {"F16013": "USDKRW3M", "F16002": "미국 달러 스왑 3개월"},
    {"F16013": "USDKRWON", "F16002": "미국 달러 스왑 O/N"},
]

TABLES = {
    "/bond/m038/code_info": BONDS,
    "/bond/m161/code_info": TREASURY_BONDS,
    "/bond/m023/code_info": FX,
    "/bond/m026/code_info": FX_SWAPS,
}


@endpoint(*TABLES)
def ficc_code_info(request, sample):
    return [dict(row) for row in TABLES[request.path]]
