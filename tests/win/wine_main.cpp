/* SPDX-License-Identifier: GPL-3.0-or-later */
// The layer cases under Wine: a plain program, cross-compiled with
// mingw-w64, that asks wine_peer (on the Linux side) for the receivers'
// part over a loopback socket.  Prints one line per case and a closing
// count; the exit status is 0 only when every case that ran passed.
//
//   wine layer_cases.exe HOST PORT
#include "hex.h"
#include "layer_cases.h"

#include <winsock2.h>
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

namespace {

// Turns each call for a receiver into one request line and waits for its one reply line, so
// requests never overlap on the socket.
class WineRig : public layercases::Rig {
public:
    explicit WineRig(SOCKET peer) : peer_(peer) {}

    // Hex keeps spaces and newlines in the bytes from breaking up the request line. The reply is
    // not used here, but Ask still reads it; left unread, it would be taken as the answer to the
    // next request.
    void Send(int receiver, const std::string &bytes) override { Ask("send", receiver, hex::Encode(bytes)); }
    bool WaitUntilSent(int receiver) override { return Ask("sent", receiver, "") == "ok"; }
    std::string Received(int receiver) override
    {
        std::string reply = Ask("received", receiver, "");
        // "data 3132" gives "12", and "data " alone gives an empty string, which stays distinct
        // from the text for a missing answer.
        return reply.compare(0, 5, "data ") == 0 ? hex::Decode(reply.substr(5)) : "<no answer>";
    }
    void ClearReceived(int receiver) override { Ask("clear", receiver, ""); }
    bool WaitForReceived(int receiver, const std::string &needle) override
    {
        return Ask("wait", receiver, hex::Encode(needle)) == "ok";
    }
    void HangUp(int receiver) override { Ask("hangup", receiver, ""); }
    bool RefusesSecondOpen() override { return false; }
    bool ReportsHangUp() override { return false; }
    bool FailNextSetCommState() override { return false; }

private:
    // Ask("sent", 2, "") sends "sent 2 " and a newline. When the connection is lost the result is
    // empty or cut short, which the callers waiting for "ok" read as false.
    std::string Ask(const char *verb, int receiver, const std::string &argument)
    {
        std::string request = std::string(verb) + " " + std::to_string(receiver) + " " + argument + "\n";
        if (send(peer_, request.data(), (int)request.size(), 0) != (int)request.size()) {
            return "";
        }
        std::string reply;
        char c;
        while (recv(peer_, &c, 1, 0) == 1 && c != '\n') {
            reply += c;
        }
        return reply;
    }

    SOCKET peer_;
};

// WSAStartup has to succeed before any other socket call. The host must be a dotted IPv4 address,
// because inet_addr looks up no names.
SOCKET Connect(const char *host, const char *port)
{
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        return INVALID_SOCKET;
    }
    SOCKET peer = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = inet_addr(host);
    address.sin_port = htons((u_short)atoi(port));
    if (peer == INVALID_SOCKET || connect(peer, (struct sockaddr *)&address, sizeof(address)) != 0) {
        return INVALID_SOCKET;
    }
    return peer;
}

}  // namespace

int main(int argc, char **argv)
{
    // The layer's lines are compared byte for byte: no CR added to "\n".
    _setmode(_fileno(stdout), _O_BINARY);
    // Without buffering, the lines printed before a crash in some case are still seen.
    setvbuf(stdout, NULL, _IONBF, 0);
    if (argc != 3) {
        printf("usage: layer_cases.exe HOST PORT\n");
        return 2;
    }
    SOCKET peer = Connect(argv[1], argv[2]);
    if (peer == INVALID_SOCKET) {
        printf("cannot reach the receivers at %s:%s\n", argv[1], argv[2]);
        return 2;
    }
    WineRig rig(peer);
    int passed = 0, failed = 0, skipped = 0;
    for (int i = 0; i < layercases::kCaseCount; i++) {
        const layercases::Case &c = layercases::kCases[i];
        layercases::Checks checks;
        // Reset runs on both sides of a case, so that neither the state before the loop nor a case
        // that stopped halfway reaches the next one.
        layercases::Reset(rig);
        c.run(rig, checks);
        layercases::Reset(rig);
        for (size_t n = 0; n < checks.notes.size(); n++) {
            printf("  note: %s\n", checks.notes[n].c_str());
        }
        for (size_t n = 0; n < checks.failures.size(); n++) {
            printf("  %s\n", checks.failures[n].c_str());
        }
        // Failures are looked at first: a case that failed and also asked to be skipped counts as
        // failed.
        if (!checks.failures.empty()) {
            printf("FAIL %s\n", c.name);
            failed++;
        } else if (!checks.skipped.empty()) {
            printf("SKIP %s: %s\n", c.name, checks.skipped.c_str());
            skipped++;
        } else {
            printf("PASS %s\n", c.name);
            passed++;
        }
    }
    closesocket(peer);
    WSACleanup();
    printf("%d passed, %d failed, %d skipped\n", passed, failed, skipped);
    // A run in which all cases were skipped also ends with 1, since passed is still 0. Status 2 is
    // kept for bad arguments and a failed connection.
    return (failed == 0 && passed > 0) ? 0 : 1;
}
