/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * share.cpp -- the holder's side of the endpoint: its clients, their
 * requests, and what is pushed to them.
 */
#include "share.h"

#include "endpoint.h"
#include "port.h"
#include "protocol.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

// Serves this program's port to local clients through the endpoint, polled from a single thread.
// ShareStart begins listening; each ShareTick then tells watchers of a lost or returned line,
// takes in new clients, reads and carries out their requests, and sends what is queued.
// ShareReport pushes fresh readings to watchers between ticks. A client is a place in a fixed
// table, taken while its handle is not negative; a failed read or write or a full queue frees it,
// so its handle is tested again afterwards. VARI is borrowed for formatting and put back.
static const int kShareVersion = 1;

struct ShareClient {
    int handle;                 /* -1: a free place */
    // The extra byte is for the NUL that Answer puts at in[inLength], which a line of full length
    // needs too.
    char in[kShareLineMax + 1]; /* the request being received */
    int inLength;               /* its bytes so far */
    int overlong;               /* 1: past kShareLineMax, dropped up to its LF */
    char out[kShareQueueSize];  /* what waits to be sent */
    int outLength;
    int watching;
};

/* Their places are made free by ShareStart: none is looked at before. */
static ShareClient clients[kShareClientMax];
// The public functions test this before they look at clients: until ShareStart has run, the zeroed
// handles there would pass for taken places.
static int listener = -1;
static char endpointName[kEndpointNameSize];
static char servedPort[kTextSize * 4];
/* SerialPortHeld at the last tick: its change is the line's loss or return. */
static int lineHeld = 0;
/* The display texts of the last reports, "--" until one came. */
static char channelText[kTextSize] = "--";
static char frequencyText[kTextSize] = "--";

// Whatever is still queued is lost with the connection. The lengths and flags stay as they were
// until Welcome gives the place to someone else.
static void Drop(ShareClient &client)
{
    EndpointClose(client.handle);
    client.handle = -1;
}

/* Queues one line for the client; one that let its queue fill stopped
 * reading, and is dropped rather than waited for. */
static void Queue(ShareClient &client, const char *format, ...)
{
    // An earlier Queue or Send may have dropped this client already.
    if (client.handle < 0) {
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    int room = kShareQueueSize - client.outLength;
    int written = vsnprintf(client.out + client.outLength, (size_t)room, format, arguments);
    va_end(arguments);
    // vsnprintf counts without the NUL, so a line as long as the room was cut: with 10 bytes of
    // room, 9 fit and 10 do not. The NUL is left out of outLength, and the next line overwrites
    // it.
    if (written < 0 || written >= room) {
        Drop(client);
        return;
    }
    client.outLength += written;
}

static void Send(ShareClient &client);

/* Sent at once, not on the next tick: a watcher hears a report as the
 * holder's own display shows it. */
static void Push(const char *format, const char *value)
{
    for (ShareClient &client : clients) {
        if (client.handle >= 0 && client.watching) {
            Queue(client, format, value);
            Send(client);
        }
    }
}

int ShareServing(void)
{
    return listener >= 0;
}

static void AddDescriptor(int handle, int *descriptors, int size, int *count)
{
    int descriptor = EndpointDescriptor(handle);
    // A handle with no descriptor is left out, as is one beyond size, so the count can be smaller
    // than the number of open handles.
    if (descriptor >= 0 && *count < size) {
        descriptors[(*count)++] = descriptor;
    }
}

int ShareDescriptors(int *descriptors, int size)
{
    int count = 0;
    if (listener < 0) {
        return 0;
    }
    AddDescriptor(listener, descriptors, size, &count);
    for (const ShareClient &client : clients) {
        if (client.handle >= 0) {
            AddDescriptor(client.handle, descriptors, size, &count);
        }
    }
    return count;
}

int ShareClientCount(void)
{
    if (listener < 0) {
        return 0;
    }
    int count = 0;
    for (const ShareClient &client : clients) {
        count += client.handle >= 0;
    }
    return count;
}

void ShareStop(void)
{
    if (listener < 0) {
        return;
    }
    for (ShareClient &client : clients) {
        if (client.handle >= 0) {
            Drop(client);
        }
    }
    EndpointStopListening(listener, endpointName);
    listener = -1;
}

int ShareStart(const char *port)
{
    // Must come before the loop below, which overwrites the handles: clients of an earlier port
    // would otherwise stay open with nobody to close them.
    ShareStop();
    for (ShareClient &client : clients) {
        client.handle = -1;
    }
    // Readings from the port served before must not answer a status request on this one.
    snprintf(channelText, sizeof(channelText), "--");
    snprintf(frequencyText, sizeof(frequencyText), "--");
    int written = snprintf(servedPort, sizeof(servedPort), "%s", port);
    if (written < 0 || (size_t)written >= sizeof(servedPort) ||
        EndpointName(port, endpointName, (int)sizeof(endpointName)) != 0) {
        return -1;
    }
    int listening = EndpointListen(endpointName);
    listener = listening >= 0 ? listening : -1;
    // Taken now so that the first tick does not announce the present state as a change.
    lineHeld = SerialPortHeld();
    return listening >= 0 ? 0 : listening == kEndpointServedElsewhere ? kEndpointServedElsewhere : -1;
}

int ShareServedElsewhere(void)
{
    char name[kEndpointNameSize];
    if (EndpointName(MODEMDEVICE, name, (int)sizeof(name)) != 0) {
        return 0;
    }
    // Connecting is the whole test: a handle means a live holder, and it is closed again without a
    // request. EndpointClose ignores -1.
    int holder = EndpointConnect(name);
    EndpointClose(holder);
    return holder >= 0;
}

// Passes on the result of opening the port, 0 for success, and starts serving only then. A plain
// failure to listen leaves the port open and merely unshared; only a live holder elsewhere turns
// the success into a busy port.
int ShareOpened(int opened)
{
    if (opened != 0 || ShareStart(MODEMDEVICE) != kEndpointServedElsewhere) {
        return opened;
    }
    CloseRs232();
    serialOpenFailure = kOpenBusy;
    return -1;
}

/* A command's bytes, whole, in one write. */
static void Forward(ShareClient &client, const char *bytes)
{
    // The "ok" below means that the bytes were written to the port, not that the receiver acted on
    // them.
    if (!SerialPortHeld()) {
        Queue(client, "error line lost\n");
    } else if (PrintSerial(bytes) < 0) {
        Queue(client, "error cannot write to the port\n");
    } else {
        Queue(client, "ok\n");
    }
}

// Both tables are indexed by request.word, so their order must match the values of the words.
static const char *const kVolumeCommands[] = {kVolumeUp, kVolumeDown, kVolumeZero};
static const char *const kSearchCommands[] = {kSearchUp, kSearchDown};

static void CarryOut(ShareClient &client, const ShareRequest &request)
{
    /* VARI is the poll's scratch: the channel's command is made there. */
    char saved[kTextSize];
    memcpy(saved, VARI, sizeof(saved));
    char line[kShareTextMax + 2];
    switch (request.verb) {
    case kShareVolume:
        Forward(client, kVolumeCommands[request.word]);
        break;
    case kShareSearch:
        Forward(client, kSearchCommands[request.word]);
        break;
    case kShareChannel:
        if (request.word == kShareNumber) {
            // canal is lent to FormatChannelCommand and put back, so that later steps still start
            // from the old channel: with canal at 5 and a request for 20, the command is made for
            // 20 and canal is 5 again.
            int stepped = canal;
            canal = request.channel;
            FormatChannelCommand();
            canal = stepped;
        } else if (request.word == kShareUp) {
            /* As the window's buttons: from the channel last reported. */
            StepChannelUp();
        } else {
            StepChannelDown();
        }
        snprintf(line, sizeof(line), "%s", VARI);
        Forward(client, line);
        break;
    case kShareSend:
        // Receive took the LF off, so it is added again; line has room for the text, this LF and
        // the NUL.
        snprintf(line, sizeof(line), "%s\n", request.text);
        Forward(client, line);
        break;
    case kShareStatus:
        // Answered from the last reports, without asking the receiver, so it works while the line
        // is lost too.
        Queue(client, "ok channel %s frequency %s\n", channelText, frequencyText);
        break;
    case kShareWatch:
        client.watching = 1;
        Queue(client, "ok\n");
        break;
    }
    memcpy(VARI, saved, sizeof(saved));
}

static void Answer(ShareClient &client)
{
    // Only the start of such a line was kept, so it is refused unparsed rather than carried out
    // cut short.
    if (client.overlong) {
        Queue(client, "error line too long\n");
        return;
    }
    ShareRequest request;
    /* The text of send ends the line: a NUL after it. */
    client.in[client.inLength] = '\0';
    int refusal = ParseShareRequest(client.in, client.inLength, &request);
    if (refusal != kShareAccepted) {
        Queue(client, "error %s\n", ShareRefusalText(refusal));
        return;
    }
    // A client that ends lines with CR LF leaves a CR here, which would go to the receiver with
    // the text. Ending the buffer one byte earlier shortens request.text, which points into it.
    if (request.text != NULL && client.inLength > 0 && client.in[client.inLength - 1] == '\r') {
        client.in[client.inLength - 1] = '\0';
    }
    CarryOut(client, request);
}

static void Receive(ShareClient &client)
{
    char bytes[kShareReadMax];
    // One read per client and tick, so a busy client cannot hold up the others; the rest waits for
    // the next tick.
    int got = EndpointRead(client.handle, bytes, (int)sizeof(bytes));
    if (got < 0) {
        Drop(client);
        return;
    }
    // One read may hold several requests, answered in order, or part of one, kept for the next
    // read. The handle is tested each time because Answer may drop the client.
    for (int i = 0; i < got && client.handle >= 0; i++) {
        if (bytes[i] == '\n') {
            Answer(client);
            client.inLength = 0;
            client.overlong = 0;
        } else if (client.inLength < kShareLineMax) {
            client.in[client.inLength++] = bytes[i];
        } else {
            client.overlong = 1;
        }
    }
}

static void Send(ShareClient &client)
{
    if (client.handle < 0 || client.outLength == 0) {
        return;
    }
    int sent = EndpointWrite(client.handle, client.out, client.outLength);
    if (sent < 0) {
        Drop(client);
        return;
    }
    // The system may take only part: of 100 bytes with 60 sent, the last 40 move to the front and
    // go first next time.
    memmove(client.out, client.out + sent, (size_t)(client.outLength - sent));
    client.outLength -= sent;
}

static void Welcome(void)
{
    int sameUser = 0;
    int handle;
    while ((handle = EndpointAccept(listener, &sameUser)) >= 0) {
        ShareClient *place = NULL;
        for (ShareClient &client : clients) {
            if (client.handle < 0 && place == NULL) {
                place = &client;
            }
        }
        static const char kOtherUser[] = "error another user's port\n";
        static const char kFull[] = "error too many clients\n";
        if (!sameUser || place == NULL) {
            const char *refusal = sameUser ? kFull : kOtherUser;
            // Written directly, since a refused client has no place and so no queue; the result
            // does not matter, as the handle is closed next.
            EndpointWrite(handle, refusal, (int)strlen(refusal));
            EndpointClose(handle);
            continue;
        }
        place->handle = handle;
        // Nothing of the place's former client may carry over: neither half a request, nor unsent
        // answers, nor its watch.
        place->inLength = 0;
        place->overlong = 0;
        place->outLength = 0;
        place->watching = 0;
        char program[64];
        EndpointProgram(program, (int)sizeof(program));
        // Queued before the client's first request is read, so the greeting is the first line it
        // gets.
        Queue(*place, "ondivox %d %s %ld %s\n", kShareVersion, program[0] ? program : "ondivox",
              EndpointProcessId(), servedPort);
    }
}

void ShareTick(void)
{
    if (listener < 0) {
        return;
    }
    int held = SerialPortHeld();
    if (held != lineHeld) {
        lineHeld = held;
        Push("%s\n", held ? "back" : "lost");
    }
    // In this order a client whose request is already waiting gets the greeting and the answer
    // within one tick.
    Welcome();
    for (ShareClient &client : clients) {
        if (client.handle >= 0) {
            Receive(client);
        }
    }
    for (ShareClient &client : clients) {
        Send(client);
    }
}

void ShareReport(int kind)
{
    if (listener < 0 || kind == kNoReport) {
        return;
    }
    char saved[kTextSize];
    memcpy(saved, VARI, sizeof(saved));
    if (kind == kChannelReport) {
        FormatChannelText();
        // Kept even when nobody watches, because a status request is answered from it.
        memcpy(channelText, VARI, sizeof(channelText));
        Push("report channel %s\n", channelText);
    } else {
        FormatFrequencyText();
        memcpy(frequencyText, VARI, sizeof(frequencyText));
        Push("report frequency %s\n", frequencyText);
    }
    memcpy(VARI, saved, sizeof(saved));
}
