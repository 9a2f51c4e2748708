// The chart viewer's page: being written.
window.qorvelReady = true;
