// TARNELO_EXPORT: marks what the shared library exports; everything else in it stays hidden.
#pragma once

#define TARNELO_EXPORT __attribute__((visibility("default")))
