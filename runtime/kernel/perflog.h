// Step-control counts, state titles and the performance-analyzer log.
#pragma once
