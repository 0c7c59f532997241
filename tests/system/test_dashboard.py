"""The dashboard in the real shell with the stand-in agent: the page's own
refresh timers reach the agent from the page's origin."""
import time

from harness import Shell, wait_for


def counts(log):
    lines = log.read_text().splitlines() if log.exists() else []
    return (sum(l == "GET /api/status app://localhost" for l in lines),
            sum(l == "GET /api/printers app://localhost" for l in lines))


def test_dashboard_refreshes_status_and_printers_on_their_timers(desktop):
    log = desktop.home / "requests.log"
    shell = Shell(desktop, env={"DEV_AGENT_REQUEST_LOG": str(log)})
    try:
        shell.wait_window()
        wait_for(lambda: counts(log)[0] >= 1 and counts(log)[1] >= 1, timeout=60, what="the first loads")
        status0, printers0 = counts(log)
        time.sleep(10.5)
        status, printers = counts(log)
        # Every 1.5 s and every 5 s: about 7 and 2 in 10.5 s. A loaded machine only
        # delays timers, so the lower margin is wide; the page's unit tests hold
        # the exact periods with a fake clock.
        assert 3 <= status - status0 <= 9, (status0, status)
        assert 1 <= printers - printers0 <= 3, (printers0, printers)
        others = [l for l in log.read_text().splitlines() if not l.endswith(" app://localhost")]
        assert others == []
        desktop.screenshot("dashboard")
    finally:
        shell.stop()
