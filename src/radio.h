/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * radio.h -- radio control without the toolkit: the process-wide link
 * state, the line protocol, the poll's count-down and runs of reads, and
 * the search for the receiver at start-up, and the calm reopening of a
 * port whose line was lost.  Defined in three files by concern: link.cpp
 * (the state, reading lines, opening the chosen port, reopening a lost
 * one), protocol.cpp (framing, parsing, texts and the count-down, no I/O)
 * and discovery.cpp (the probe and the search).
 *
 * The window code (frame.cpp) calls these and writes the results into its
 * controls; the serial layer (port.h) is the only way to the receiver.
 *
 * Line protocol, in short:
 *   commands  program -> receiver  "volume+\n" "volume-\n" "buscar+\n"
 *             "buscar-\n" "ncanal=%d\n" "volume=0\n", no CR
 *   reports   receiver -> program  "Canal=<v>\r\n" "Frecuencia=<v>\r\n",
 *             <v> read from its first four characters as atoi does
 *   probe     "\n\n" then "RADIO1=\n"; any line starting "OK" answers it
 */
#ifndef ONDIVOX_RADIO_H
#define ONDIVOX_RADIO_H

enum {
    kTextSize = 100,      /* VARI and Binput */
    kCellSize = 10,       /* Binput2 */
    kValueChars = 4,      /* value field of a report */
    kChannelMax = 210,    /* the channel buttons step within 0..kChannelMax */
    kPollReload = 10,     /* ticks between runs of reads, minus one */
    kRunByteLimit = 4096, /* bytes one run of reads takes before yielding */
    kProbePasses = 10,    /* listening passes per discovery candidate */
    kPollPeriodMs = 50,   /* one tick of the window's timer */
    kReopenTicks = 20,    /* ticks between tries to reopen a lost port: about a second */
    kPortNameSize = 512   /* the name of the port in use, its NUL included */
};

/* The link state.  Every write to these buffers is bounded by its size. */
extern char VARI[kTextSize];    /* scratch: commands, port name, last line, display texts */
extern char Binput[kTextSize];  /* the line being assembled */
extern char Binput2[kCellSize]; /* [0] receives each byte; [0..3] a report's value */
extern int ContadorI;           /* bytes of the unfinished line in Binput */
extern int canal;               /* channel number */
extern int frecuencia;          /* frequency in tenths of a MHz */
extern float frecu;             /* frequency in MHz, for the display */
extern unsigned char portok;    /* 1 while the last open of the chosen port succeeded */
extern int tiempo2;             /* poll count-down in timer ticks */

/* Command texts. */
extern const char kVolumeUp[];
extern const char kVolumeDown[];
extern const char kSearchUp[];
extern const char kSearchDown[];
extern const char kVolumeZero[];

/* Where the terminating NUL of a finished line goes. */
enum LineFraming {
    kPollFraming,     /* drops the LF and a CR just before it */
    kDiscoveryFraming /* drops the LF only */
};

/* Adds one received byte to the line in Binput.  Returns 1 when the byte
 * was the LF that ends a line; the line is then in VARI, zero-terminated
 * as the framing says, and ContadorI is 0.  Returns 0 otherwise. */
int AssembleLine(char byte, LineFraming framing);

/* Reads bytes from the port into the line until one line is complete
 * (returns 1, the line in VARI) or no byte comes or *budget bytes have been
 * taken (returns 0; a partial line stays for the next call).  Each byte
 * read takes one from *budget. */
int ReadLine(LineFraming framing, int *budget);

/* Parses the line in VARI: a "Canal=" report sets canal, a "Frecuencia="
 * report sets frecuencia; anything else changes nothing. */
void analizarIN(void);

/* analizarIN, telling which report the line was. */
enum ReportKind { kNoReport, kChannelReport, kFrequencyReport };
int ParseReport(void);

/* Texts for the displays, written into VARI. */
void FormatChannelText(void);
void FormatFrequencyText(void); /* also sets frecu */

/* Channel buttons: steps canal within 0..kChannelMax (a value outside it,
 * set by a report, only moves towards it) and writes "ncanal=%d\n" to VARI. */
void StepChannelUp(void);
void StepChannelDown(void);

/* Writes "ncanal=%d\n" with canal to VARI, as the channel buttons send it. */
void FormatChannelCommand(void);

/* One timer tick of the poll: counts tiempo2 down.  Returns 1 when this
 * tick must do a run of reads (the count-down reloaded), else 0. */
int PollTick(void);

/* Init's part without the window: ends any reopening, closes the held
 * port, copies name into VARI, points MODEMDEVICE at it and opens it as
 * the port in use.  Returns IniRs232's result,
 * or -1 without opening when the name does not fit VARI. */
int OpenChosenPort(const char *name);

/* Opens MODEMDEVICE for use, as the start-up connection and Init do:
 * IniRs232's result.  Keeps the name, should the line be lost later; a
 * name too long to keep is opened all the same and never reopened. */
int OpenPortInUse(void);

/* After a run of reads: when the line of the port in use is gone
 * (SerialLineLost), closes the port at once, so that its name is free
 * for the device when it comes back, drops the unfinished line, sets
 * portok to 0, prints "Radio lost at <name>\n" and starts the reopening.
 * Returns 1 then, else 0 (a silent line is not lost). */
int ReleaseLostLine(void);

/* One timer tick while reopening: every kReopenTicks-th tries to open the
 * lost port's name once, printing nothing unless it opens.  When it
 * opens: MODEMDEVICE names it, the success line of IniRs232 is printed,
 * portok is 1, the reopening ends and 1 is returned, the line untouched
 * (no probe, no command).  0 otherwise, and on every tick while none is
 * lost. */
int ReopenTick(void);

/* Ends the reopening (Init's choice wins over the lost port). */
void StopReopening(void);

/* On a port just opened: waits, sends the probe and listens for the
 * answer, as SearchPort does on each candidate.  1 when it came, else 0.
 * Blocks for up to 3.2 s. */
int ProbeAnswered(void);

/* Probes the candidates of myport in order.  Returns the index of the
 * first that answers the probe, or -1.  The port is closed on return and
 * MODEMDEVICE names the last candidate tried.  Blocks for seconds. */
int SearchPort(void);

/* How SearchPort waits; tests replace it to record the waits. */
extern void (*SearchPortSleep)(unsigned long ms);

/* Called by SearchPort for each candidate that does not open, MODEMDEVICE
 * and serialOpenFailure telling which and why; null (the default) for none. */
extern void (*SearchPortOpenFailed)(void);

#endif
