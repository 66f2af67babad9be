// Carrier of the shared precompiled header of the Qt-free libraries (fuzz build).
