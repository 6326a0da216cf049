// The two callback records that the runner fills and hands to a model
// library: text output by channel, and results rows. Every function slot
// takes the record's own address first. Plain C layout: the library reads
// the slots by position.
#pragma once

#include <cstdint>

extern "C" {

struct ChannelsRedirector;
struct ProviderHook;

// channel 1 standard output, 2 standard error; text valid during the call.
typedef void (*ChannelPrintFunction)(ChannelsRedirector *record, int channel, const char *text);
// Never called by a model library.
typedef void (*ChannelReservedFunction)(ChannelsRedirector *record);
// Asks the runner to read the pipe whose read end is handle and to route its
// lines to channel. The runner takes ownership of the handle.
typedef int (*ChannelPipeFunction)(ChannelsRedirector *record, std::intptr_t handle, int channel);

struct ChannelsRedirector {
  ChannelPrintFunction print;
  ChannelReservedFunction reserved;
  ChannelPipeFunction activatePipe;
  void *context;
};

// row: the time and every model variable, count = 1 + number of variables;
// valid during the call.
typedef void (*ProviderResultsFunction)(ProviderHook *record, const double *row, int count);

struct ProviderHook {
  ProviderResultsFunction results;
  void *context;
};

}  // extern "C"
