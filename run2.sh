#!/bin/bash
ulimit -s 4294967296
exec env HOME=/tmp/fail-sig/h2 LP_NUM_THREADS=0 /tmp/quorly-new --screenshot /tmp/fail-sig/s2.png
