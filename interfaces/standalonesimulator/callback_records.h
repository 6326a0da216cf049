// The two callback records that a host (the batch runner) hands to a model
// library: one for the model's text, one for its results rows. Every function
// slot takes the record's own address first. The library only stores the
// records' addresses; the host keeps them alive while the library is loaded.
#pragma once

#include <cstdint>

extern "C" {

typedef struct ChannelsRedirector {
  // Channel 1 standard output, 2 standard error; the text is one formatted
  // message, valid only during the call.
  void (*print)(struct ChannelsRedirector *record, int channel, const char *text);
  // Never called by the library.
  void (*reserved)(void);
  // Asks the host to read the text arriving on an operating-system pipe
  // handle and route it to the channel.
  int (*activatePipe)(struct ChannelsRedirector *record, intptr_t handle, int channel);
  void *context;  // the host's; never read by the library
} ChannelsRedirector;

typedef struct ProviderHook {
  // row: the time, then every variable in variable-index order; count is
  // 1 + the variable count. Valid only during the call.
  void (*results)(struct ProviderHook *record, const double *row, int count);
  void *context;  // the host's; never read by the library
} ProviderHook;
}
