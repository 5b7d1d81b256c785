/* SPDX-License-Identifier: GPL-3.0-or-later */
/*
 * protocol.h -- the line protocol over the process-wide link state, with
 * no I/O: line framing, report parsing, the display and command texts, the
 * channel step and the poll's count-down.  This library links no serial
 * layer, so a call to the port from here fails the build.
 *
 * Line protocol, in short:
 *   commands  program -> receiver  "volume+\n" "volume-\n" "buscar+\n"
 *             "buscar-\n" "ncanal=%d\n" "volume=0\n", no CR
 *   reports   receiver -> program  "Canal=<v>\r\n" "Frecuencia=<v>\r\n",
 *             <v> read from its first kValueChars characters as atoi does
 *   probe     "\n\n" then "RADIO1=\n"; any line starting "OK" answers it
 */
#ifndef ONDIVOX_PROTOCOL_H
#define ONDIVOX_PROTOCOL_H

enum {
    kTextSize = 100,   /* VARI and Binput */
    kCellSize = 10,    /* Binput2 */
    kValueChars = 4,   /* value field of a report */
    kChannelMax = 210, /* the channel buttons step within 0..kChannelMax */
    kPollReload = 10,  /* ticks between runs of reads, minus one */
    kPollPeriodMs = 50 /* one tick of the window's timer */
};

/* The link state.  Every write to these buffers is bounded by its size. */
extern char VARI[kTextSize];    /* scratch: commands, port name, last line, display texts */
extern char Binput[kTextSize];  /* the line being assembled */
extern char Binput2[kCellSize]; /* [0] receives each byte; [0..kValueChars-1] a report's value */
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

#endif
