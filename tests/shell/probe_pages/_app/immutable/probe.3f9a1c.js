// A build-named asset: its name changes with its content.
window.probeImmutable = true;
