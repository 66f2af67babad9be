// Carrier of the shared Qt precompiled header.
