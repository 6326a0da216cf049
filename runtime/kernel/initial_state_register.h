// Initial-state register: states published under labels and requests to
// start them from given values.
#pragma once
