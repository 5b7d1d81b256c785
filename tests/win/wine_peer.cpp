/* SPDX-License-Identifier: GPL-3.0-or-later */
// The Linux side of the Wine run of the layer cases.  Inside the private
// /dev and a fresh Wine prefix it starts the simulated receivers, maps the
// COM ports to their ptys in Wine's registry, runs the cross-compiled case
// program under Wine and serves its requests for the receivers over a
// loopback socket, one text line each:
//
//   send N HEX | sent N | received N | clear N | wait N HEX | hangup N
//
// answered with "ok", "no" or "data HEX".  Exits with the program's status.
#include "hex.h"
#include "radiosim.h"
#include "sandbox_guard.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

enum { kReceivers = 4 };

// COM port name in Wine's registry -> receiver index, or -1 for /dev/null.
struct Mapping {
    const char *port;
    int receiver;
};
const Mapping kMappings[] = {{"COM1", 0}, {"COM2", 1}, {"COM10", 2}, {"COM4", 3}, {"COM3", -1}};

std::unique_ptr<radiosim::Receiver> receivers[kReceivers];

// Runs a command and returns its exit status; quiet drops its output.
int Run(const std::vector<std::string> &args, bool quiet)
{
    pid_t child = fork();
    if (child == 0) {
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        std::vector<char *> argv;
        for (size_t i = 0; i < args.size(); i++) {
            argv.push_back(const_cast<char *>(args[i].c_str()));
        }
        argv.push_back(NULL);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string Answer(const std::string &request)
{
    std::istringstream words(request);
    std::string verb, hex;
    int index = -1;
    words >> verb >> index >> hex;
    if (index < 0 || index >= kReceivers) {
        return "no";
    }
    radiosim::Receiver &r = *receivers[index];
    if (verb == "send") {
        r.Send(hex::Decode(hex));
        return "ok";
    }
    if (verb == "sent") {
        return r.WaitUntilSent(2000) ? "ok" : "no";
    }
    if (verb == "received") {
        return "data " + hex::Encode(r.Received());
    }
    if (verb == "clear") {
        r.ClearReceived();
        return "ok";
    }
    if (verb == "wait") {
        return r.WaitForReceived(hex::Decode(hex), 2000) ? "ok" : "no";
    }
    if (verb == "hangup") {
        r.HangUp();
        return "ok";
    }
    return "no";
}

void Serve(int listener, const std::atomic<bool> *done)
{
    int connection = -1;
    while (connection < 0 && !*done) {
        struct pollfd entry = {listener, POLLIN, 0};
        if (poll(&entry, 1, 200) > 0) {
            connection = accept(listener, NULL, NULL);
        }
    }
    std::string pending;
    char chunk[512];
    while (connection >= 0) {
        ssize_t n = read(connection, chunk, sizeof(chunk));
        if (n <= 0) {
            break;
        }
        pending.append(chunk, (size_t)n);
        size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            std::string reply = Answer(pending.substr(0, end)) + "\n";
            pending.erase(0, end + 1);
            if (write(connection, reply.data(), reply.size()) != (ssize_t)reply.size()) {
                close(connection);
                return;
            }
        }
    }
    if (connection >= 0) {
        close(connection);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: wine_peer CASES.EXE  (inside scripts/sandbox, WINEPREFIX set up)\n");
        return 2;
    }
    testsupport::RequireSandbox();

    radiosim::Behaviour quiet;
    quiet.reportOnChange = false;
    for (int i = 0; i < kReceivers; i++) {
        receivers[i].reset(new radiosim::Receiver(quiet));
        if (receivers[i]->Start() != 0) {
            fprintf(stderr, "wine_peer: no pty for receiver %d\n", i);
            return 1;
        }
    }
    for (const Mapping &m : kMappings) {
        std::string device = m.receiver < 0 ? "/dev/null" : receivers[m.receiver]->Path();
        if (Run({"wine", "reg", "add", "HKLM\\Software\\Wine\\Ports", "/v", m.port, "/t", "REG_SZ", "/d", device,
                 "/f"},
                true) != 0) {
            fprintf(stderr, "wine_peer: could not map %s\n", m.port);
            return 1;
        }
    }
    // The mapping takes effect when the server starts again.
    Run({"wineserver", "-k"}, true);
    Run({"wineserver", "-w"}, true);

    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address;
    memset(&address, 0, sizeof(address));
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (listener < 0 || bind(listener, (struct sockaddr *)&address, sizeof(address)) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, (struct sockaddr *)&address, &length) != 0) {
        perror("wine_peer: socket");
        return 1;
    }
    std::atomic<bool> done(false);
    std::thread server(Serve, listener, &done);
    int status = Run({"wine", argv[1], "127.0.0.1", std::to_string(ntohs(address.sin_port))}, false);
    done = true;
    server.join();
    close(listener);
    Run({"wineserver", "-k"}, true);
    return status;
}
