// The banner and key help shown in text mode before the demo starts.
#pragma once

void print_help();
