"""Credentials of the market-data service.

Every request carries a customer id and an authentication key. They come from
the values given to :func:`set_api` in this process or, failing that, from the
environment variables ``OSTREL_CUST_ID`` and ``OSTREL_AUTH_KEY``::

    import ostrel as osl
    osl.set_api("my-customer-id", "my-auth-key")

The key is a secret: nothing here logs it, prints it or puts it in a message.
"""

import os
from typing import Optional, Tuple

__all__ = ["set_api", "get_api"]

CUST_ID_ENV = "OSTREL_CUST_ID"
AUTH_KEY_ENV = "OSTREL_AUTH_KEY"

# Set by set_api; takes precedence over the environment.
_credentials: Optional[Tuple[str, str]] = None


def set_api(cust_id: str, auth_key: str) -> None:
    """Use these credentials for every later request of this process.

    :param cust_id: customer id issued by the market-data service
    :param auth_key: authentication key issued with it
    """
    global _credentials
    for name, value in (("cust_id", cust_id), ("auth_key", auth_key)):
        # Only the type is named: the value may be the secret key.
        if not isinstance(value, str):
            raise TypeError(f"{name}: str 이어야 함 (got {type(value).__name__})")
        if not value:
            raise ValueError(f"{name}: 빈 문자열")
    _credentials = (cust_id, auth_key)


def get_api() -> Tuple[str, str]:
    """Return the pair (customer id, authentication key) for the next request.

    The values given to :func:`set_api` win; otherwise both environment
    variables must be set (non-empty).

    :raises RuntimeError: when neither source holds both credentials
    """
    if _credentials is not None:
        return _credentials
    cust_id = os.environ.get(CUST_ID_ENV)
    auth_key = os.environ.get(AUTH_KEY_ENV)
    if cust_id and auth_key:
        return cust_id, auth_key
    raise RuntimeError(
        "API 인증 정보가 설정되지 않음: osl.set_api(cust_id, auth_key)를 호출하거나 "
        f"환경 변수 {CUST_ID_ENV}, {AUTH_KEY_ENV}를 설정하세요"
    )
