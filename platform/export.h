// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TARNELO_EXPORT: marks what the shared library exports; everything else in it stays hidden.
#pragma once

#define TARNELO_EXPORT __attribute__((visibility("default")))
