"""Run the sample market-data service in the foreground: ``python -m tests.service``."""

import argparse
import signal
import sys
import threading

from tests.service import start_sample_service


def main() -> None:
    parser = argparse.ArgumentParser(prog="python -m tests.service", description=__doc__)
    parser.add_argument("--port", type=int, default=0, help="port to listen on (default: any free one)")
    args = parser.parse_args()

    # A plain kill stops it as cleanly as Ctrl-C does (the CA file is removed).
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    service = start_sample_service(port=args.port)
    print(f"market-data service: {service.url}")
    print(f"CA bundle:           {service.ca_path}")
    print(f"  export REQUESTS_CA_BUNDLE={service.ca_path}")
    print("Ctrl-C stops it.", flush=True)
    try:
        threading.Event().wait()
    except KeyboardInterrupt:
        pass
    finally:
        service.stop()


if __name__ == "__main__":
    main()
