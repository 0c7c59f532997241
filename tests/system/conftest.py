import pytest

from harness import Desktop


@pytest.fixture
def desktop():
    d = Desktop()
    yield d
    d.close()
