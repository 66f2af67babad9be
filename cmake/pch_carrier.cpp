// Carrier of a shared precompiled header: the header is built with this file
// and reused by every target of its kind.
