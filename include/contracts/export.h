// Marks the classes and functions that a shared library exports; everything
// else stays hidden (the libraries are built with hidden visibility).
#pragma once

#define AW_EXPORT __attribute__((visibility("default")))
