// The ring of the last discontinuity messages of the current system. It is a
// fixed array inside the discontinuity record: appending never allocates.
#include <cstdio>
#include <cstring>

#include "runtime/kernel/disclog.h"
#include "runtime/kernel/discontinuity.h"
#include "runtime/kernel/fatal_exit.h"
#include "runtime/kernel/global_system.h"
#include "runtime/kernel/messages.h"

namespace {
inline DiscontinuityHandling *Current() {
  // Null when there is no current system or it has no discontinuity record; the functions below
  // then do nothing or return a neutral value.
  GlobalSystem *s = GetGlobalSystem();
  return s ? s->discontinuityHandling : nullptr;
}
}  // namespace

// Positions run from oldest to newest, and order maps a position to the slot holding its name,
// kind and instance. Times are indexed by position instead. This way a full ring shifts only small
// numbers and never moves the names.
extern "C" void FlushMessage(int kind, const char *name, int instance) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  MessageRing &r = d->messages;
  if (r.count < TVK_RING_SIZE) {
    r.count += 1;
  } else {
    // Slots are reused in a circle, so the one after the newest slot holds the oldest message.
    // With order 0, 1, ..., size-1, slot 0 is reused and order becomes 1, ..., size-1, 0.
    const int dropped =
        r.order[TVK_RING_SIZE - 1] == TVK_RING_SIZE - 1 ? 0 : r.order[TVK_RING_SIZE - 1] + 1;
    for (int i = 0; i < TVK_RING_SIZE - 1; ++i) {
      r.order[i] = r.order[i + 1];
      r.times[i] = r.times[i + 1];
    }
    r.order[TVK_RING_SIZE - 1] = dropped;
  }
  const int slot = r.order[r.count - 1];
  tvk::CopyBounded(r.names[slot], TVK_RING_NAME_SIZE, name);
  r.kinds[slot] = kind;
  r.instances[slot] = instance;
  // The message is stamped with the time last given to SetSimTime, so that must be set before the
  // message is added.
  r.times[r.count - 1] = d->simTime;
}

// Moving back to an earlier time also forgets the messages from that time on, as the solver will
// pass through it again. With messages at 1, 2 and 3, setting the time to 2 keeps only the first.
extern "C" void SetSimTime(double t) {
  DiscontinuityHandling *d = Current();
  if (!d) return;
  d->simTime = t;
  MessageRing &r = d->messages;
  // While messages are disabled the time still changes, but the messages are kept.
  if (r.disabled) return;
  int first = -1;
  for (int j = 0; j < r.count; ++j)
    if (r.times[j] >= t) {
      first = j;
      break;
    }
  if (first < 0) return;
  int last = -1;
  for (int j = 0; j < r.count; ++j)
    if (r.times[j] < t) last = j;
  // Only the count shrinks, and if no message is earlier than t it becomes 0. The entries stay in
  // the arrays, where CorrectMessageCount can bring them back.
  r.count = last + 1;
}

extern "C" double GetSimTime(void) {
  const DiscontinuityHandling *d = Current();
  return d ? d->simTime : 0.0;
}

extern "C" void CorrectMessageCount(void) {
  DiscontinuityHandling *d = Current();
  if (!d || d->messages.disabled) return;
  // Writes nothing: it makes the entry just past the end count again, such as one that SetSimTime
  // has cut off.
  if (d->messages.count < TVK_RING_SIZE) d->messages.count += 1;
}

extern "C" void DisableMessages(void) {
  // Stops only the trimming in SetSimTime and the correction in CorrectMessageCount; FlushMessage
  // still adds messages.
  if (DiscontinuityHandling *d = Current()) d->messages.disabled = 1;
}

extern "C" void EnableMessages(void) {
  if (DiscontinuityHandling *d = Current()) d->messages.disabled = 0;
}

// Any output pointer may be null; text and name otherwise need room for TVK_DISC_INFO_TEXT_SIZE
// and TVK_DISC_INFO_NAME_SIZE characters. The position is checked against the ring size, not the
// count, so callers pass one below the count.
extern "C" void GetDiscInfoFromList(int position, char *text, int *kind, char *name,
                                    int *instance) {
  DiscontinuityHandling *d = Current();
  if (!d || position < 0 || position >= TVK_RING_SIZE) {
    if (text) text[0] = '\0';
    // A kind of -1 marks a failed lookup; name and instance are left untouched.
    if (kind) *kind = -1;
    return;
  }
  const MessageRing &r = d->messages;
  const int slot = r.order[position];
  const int k = r.kinds[slot];
  const char *slotName = r.names[slot];
  const int slotInstance = r.instances[slot];
  switch (k) {
    case TVK_DISC_SUBMODEL:
    case TVK_DISC_PANIC_STEP:
      // The text ends in "at " so that the caller can add the time, as PrintMessages does.
      if (text)
        std::snprintf(text, TVK_DISC_INFO_TEXT_SIZE,
                      k == TVK_DISC_SUBMODEL
                          ? "%s instance %d discontinuity at "
                          : "%s instance %d request for panic step reduction at ",
                      slotName, slotInstance);
      if (name) tvk::CopyBounded(name, TVK_DISC_INFO_NAME_SIZE, slotName);
      if (instance) *instance = slotInstance;
      break;
    case TVK_DISC_INPUT_CHANGE:
      if (text) tvk::CopyBounded(text, TVK_DISC_INFO_TEXT_SIZE, "User triggered discontinuity at ");
      if (name) tvk::CopyBounded(name, TVK_DISC_INFO_NAME_SIZE, "MODEL_INPUT_CHANGE");
      if (instance) *instance = 0;
      break;
    // Name and instance are not written for this kind, so the caller's values remain.
    case TVK_DISC_UNKNOWN:
      if (text)
        tvk::CopyBounded(text, TVK_DISC_INFO_TEXT_SIZE, "Discontinuity in unknown submodel ");
      break;
    default:
      tvkfprintf(stderr, "error in discontinuities handling, the disc. type is unknown \n");
      tvkfprintf(stderr, "Terminating the program\n\n");
      TvkExit(1);
  }
  if (kind) *kind = k;
}

extern "C" void PrintMessages(int advice) {
  DiscontinuityHandling *d = Current();
  if (!d || d->messages.count < 1) return;
  const MessageRing &r = d->messages;
  tvkfprintf(stderr, "The last %d discontinuity messages were:\n\n", r.count);
  char text[TVK_DISC_INFO_TEXT_SIZE];
  for (int i = 0; i < r.count; ++i) {
    int kind = 0;
    GetDiscInfoFromList(i, text, &kind, nullptr, nullptr);
    // Position i serves both arrays, because times is indexed by position and the lookup
    // translates i to a slot itself.
    tvkfprintf(stderr, "   %s %g s\n", text, r.times[i]);
  }
  // An advice of 0 ends with the equilibrium hint; other values print the advice on restarting and
  // tolerance.
  if (advice == 0) {
    tvkfprintf(stderr, "\n\nYour system may not have an equilibrium state.\n\n");
    return;
  }
  tvkfprintf(stderr, "\n");
  tvkfprintf(stderr, "There is probably an error in your model.\n\n");
  tvkfprintf(stderr, "IF YOU HAVE JUST ADDED A NEW SUBMODEL,\n");
  tvkfprintf(stderr, "CHECK THE DISCONTINUITY HANDLING.\n\n");
  tvkfprintf(stderr, "However, you could try the following:\n\n");
  tvkfprintf(stderr, "(i)   Restart the run as a continuation run.\n");
  tvkfprintf(stderr, "(ii)  Restart the run as a continuation run\n");
  tvkfprintf(stderr, "      with a REDUCED tolerance.\n");
  tvkfprintf(stderr, "(iii) Repeat the whole run from the beginning\n");
  tvkfprintf(stderr, "      with a REDUCED tolerance.\n\n");
}

// The text is printed as data ("%s"), never as a format: it holds a
// submodel name.
extern "C" void PrintLastMessage(FILE *stream) {
  DiscontinuityHandling *d = Current();
  if (!d || d->messages.count < 1) return;
  char text[TVK_DISC_INFO_TEXT_SIZE];
  int kind = 0;
  // The newest message is at count - 1. Neither its time nor a line end is printed, so the output
  // stops right after the text.
  GetDiscInfoFromList(d->messages.count - 1, text, &kind, nullptr, nullptr);
  tvkfprintf(stream, "%s", text);
}
