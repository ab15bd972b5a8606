#!/usr/bin/env python3
"""The Debian packages, as a machine that installs them would find them.

    test_package.py BUILD_DIR

Makes the packages with cpack, unpacks them into an empty root with dpkg-deb -x, and checks
what each holds; then runs the unpacked ore-server as its unit would (migrate, then serve with
--no-migrate under a service manager's NOTIFY_SOCKET): it must tell "READY=1" only once it
listens, answer /healthz, /readyz and a login of the manager that `init` made, and on SIGTERM
tell "STOPPING=1" and end with status 0. The unit is checked with systemd-analyze where
the machine has it. Ends with status 0 when everything holds, 1 otherwise.
"""

import glob
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import urllib.request

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FALHOU:", what, file=sys.stderr)
    return condition


def run(args, **kwargs):
    return subprocess.run(args, capture_output=True, text=True, **kwargs)


def make_packages(build, out):
    done = run(["cpack", "-G", "DEB", "--config", os.path.join(build, "CPackConfig.cmake"), "-B", out])
    if done.returncode != 0:
        sys.exit("cpack ended with status %d:\n%s%s" % (done.returncode, done.stdout, done.stderr))
    debs = {}
    for deb in glob.glob(os.path.join(out, "*.deb")):
        debs[run(["dpkg-deb", "-f", deb, "Package"]).stdout.strip()] = deb
    return debs


def control_file(deb, name, scratch):
    folder = os.path.join(scratch, os.path.basename(deb) + ".control")
    run(["dpkg-deb", "-e", deb, folder])
    path = os.path.join(folder, name)
    return open(path, encoding="utf-8").read() if os.path.exists(path) else None


def check_server_package(deb, root, scratch):
    fields = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    for needed in ("adduser", "libqt6sql6-sqlite", "libqt6sql6-psql", "libqt6core6", "libpq5"):
        check(needed in fields, "ore-server depende de %s (Depends: %s)" % (needed, fields.strip()))
    check("libqt6widgets6" not in fields, "o servidor não depende de janelas (Depends: %s)" % fields.strip())
    check(control_file(deb, "conffiles", scratch) == "/etc/default/ore-server\n", "/etc/default/ore-server é um conffile")
    postinst = control_file(deb, "postinst", scratch) or ""
    check("adduser --system" in postinst and "/var/lib/ore" in postinst, "o postinst cria o usuário ore e /var/lib/ore")

    for path in ("usr/bin/ore-server", "usr/lib/ore-server/bin/ore-server", "usr/lib/ore-server/lib/libcore.so",
                 "lib/systemd/system/ore-server.service", "etc/default/ore-server", "usr/share/doc/ore-server/server.md"):
        check(os.path.exists(os.path.join(root, path)), "o pacote ore-server traz /" + path)
    check(os.readlink(os.path.join(root, "usr/bin/ore-server")) == "../lib/ore-server/bin/ore-server",
          "/usr/bin/ore-server aponta para /usr/lib/ore-server/bin/ore-server")

    unit = open(os.path.join(root, "lib/systemd/system/ore-server.service"), encoding="utf-8").read()
    for line in ("Type=notify", "User=ore", "StateDirectory=ore", "EnvironmentFile=-/etc/default/ore-server",
                 "ExecStartPre=/usr/bin/ore-server migrate --db ${ORE_DB}", "--no-migrate", "NoNewPrivileges=yes",
                 "ProtectSystem=strict", "CapabilityBoundingSet=\n"):
        check(line in unit, "a unidade tem %r" % line)
    defaults = open(os.path.join(root, "etc/default/ore-server"), encoding="utf-8").read()
    check("ORE_DB=sqlite:/var/lib/ore/ore.db" in defaults and "ORE_LISTEN=127.0.0.1:8400" in defaults,
          "/etc/default/ore-server dá o banco em /var/lib/ore e o endereço local")


def check_host_package(deb, root, scratch):
    fields = run(["dpkg-deb", "-f", deb, "Depends"]).stdout
    for needed in ("libqt6widgets6", "libqt6sql6-sqlite", "qt6-qpa-plugins", "qt6-translations-l10n"):
        check(needed in fields, "ore-host depende de %s (Depends: %s)" % (needed, fields.strip()))
    for path in ("usr/bin/ore-host", "usr/lib/ore-host/bin/ore-host", "usr/lib/ore-host/lib/libPkg_ore06400.so",
                 "usr/lib/ore-host/lib/libPkg_ore00402.so", "usr/share/applications/ore-host.desktop"):
        check(os.path.exists(os.path.join(root, path)), "o pacote ore-host traz /" + path)
    check(control_file(deb, "conffiles", scratch) == "/etc/ore-host.conf\n", "/etc/ore-host.conf é um conffile")
    conf = open(os.path.join(root, "etc/ore-host.conf"), encoding="utf-8").read()
    check("servidor=http://127.0.0.1:8400" in conf, "/etc/ore-host.conf diz onde está o servidor")
    desktop = os.path.join(root, "usr/share/applications/ore-host.desktop")
    if shutil.which("desktop-file-validate") and os.path.exists(desktop):
        done = run(["desktop-file-validate", desktop])
        check(done.returncode == 0, "desktop-file-validate aceita a entrada: " + done.stdout + done.stderr)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = run([os.path.join(root, "usr/bin/ore-host"), "--help"], env=env, timeout=60)
    check(done.returncode == 0 and "ore-host" in done.stdout, "o ore-host instalado responde a --help: " + done.stderr)


def libraries_from_root(program, root):
    done = run(["ldd", program])
    core = re.search(r"libcore\.so => (\S+)", done.stdout)
    return "not found" not in done.stdout and core is not None and core.group(1).startswith(root)


def call(port, obj, method, params, token=None):
    body = json.dumps({"jsonrpc": "2.0", "id": 1, "method": method, "params": params}).encode()
    request = urllib.request.Request("http://127.0.0.1:%d/rpc/%s" % (port, obj), data=body,
                                     headers={"Content-Type": "application/json"})
    if token:
        request.add_header("Authorization", "Bearer " + token)
    with urllib.request.urlopen(request, timeout=30) as answer:
        return json.loads(answer.read())


def get(port, path):
    try:
        with urllib.request.urlopen("http://127.0.0.1:%d%s" % (port, path), timeout=30) as answer:
            return answer.status, answer.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


def run_server_as_its_unit_would(root, scratch):
    program = os.path.join(root, "usr/bin/ore-server")
    check(libraries_from_root(os.path.realpath(program), root), "o ore-server instalado usa as bibliotecas do pacote")
    store = "sqlite:" + os.path.join(scratch, "ore.db")
    env = dict(os.environ, ORE_PASSWORD="senha-do-gerente")
    done = run([program, "init", "--db", store, "--branch", "0001", "--branch-name", "Matriz", "--manager", "GER1",
                "--manager-name", "Gerente"], env=env, timeout=120)
    check(done.returncode == 0, "ore-server init: %d %s%s" % (done.returncode, done.stdout, done.stderr))
    done = run([program, "migrate", "--db", store], timeout=120)
    check(done.returncode == 0, "ore-server migrate (o ExecStartPre da unidade): %s" % done.stderr)

    notify_path = os.path.join(scratch, "notify")
    notify = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
    notify.bind(notify_path)
    notify.settimeout(60)
    server = subprocess.Popen([program, "--db", store, "--listen", "127.0.0.1:0", "--no-migrate"],
                              env=dict(os.environ, NOTIFY_SOCKET=notify_path), stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        ready = notify.recv(4096).decode()
        check(ready.startswith("READY=1\n"), "o servidor avisa READY=1 (recebido %r)" % ready)
        listening = server.stdout.readline()
        port = re.search(r"escutando em [0-9.]+:(\d+)", listening)
        if not check(port is not None, "o servidor diz onde escuta (recebido %r)" % listening):
            return
        port = int(port.group(1))
        check("escutando em 127.0.0.1:%d" % port in ready, "o estado do aviso diz onde escuta (%r)" % ready)
        check(get(port, "/healthz")[0] == 200, "/healthz responde 200")
        status, text = get(port, "/readyz")
        check(status == 200 and "pronto" in text, "/readyz responde 200 (%d %s)" % (status, text))
        answer = call(port, "CRV.rdmHost", "Login", ["GER1", "senha-do-gerente", "0001"])
        check(isinstance(answer.get("result"), str) and len(answer["result"]) > 16, "o gerente de init entra (%r)" % answer)

        server.send_signal(signal.SIGTERM)
        stopping = notify.recv(4096).decode()
        check(stopping.startswith("STOPPING=1"), "no SIGTERM o servidor avisa STOPPING=1 (recebido %r)" % stopping)
        check(server.wait(timeout=60) == 0, "o servidor termina com 0 depois do SIGTERM")
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
        notify.close()


def verify_unit(root, scratch):
    if not shutil.which("systemd-analyze"):
        print("systemd-analyze não está nesta máquina: a unidade não é verificada")
        return
    unit = os.path.join(root, "lib/systemd/system/ore-server.service")
    # A real root holds systemd's own targets, which the unit's ordering names.
    for target in ("sysinit.target", "basic.target", "multi-user.target", "network-online.target", "network.target",
                   "shutdown.target", "sockets.target", "paths.target", "timers.target", "slices.target", "-.slice", "system.slice"):
        if os.path.exists(os.path.join("/lib/systemd/system", target)):
            shutil.copy(os.path.join("/lib/systemd/system", target), os.path.join(root, "lib/systemd/system"))
    done = run(["systemd-analyze", "verify", "--man=no", "--root=" + root, unit], timeout=120)
    problems = [line for line in (done.stdout + done.stderr).splitlines() if line.strip()]
    check(not problems, "systemd-analyze verify aceita a unidade:\n" + "\n".join(problems))
    done = run(["systemd-analyze", "security", "--offline=yes", "--root=" + root, unit], timeout=120)
    exposure = re.search(r"Overall exposure level for ore-server\.service: ([0-9.]+)", done.stdout + done.stderr)
    if exposure:
        print("systemd-analyze security: exposição", exposure.group(1))
        check(float(exposure.group(1)) <= 2.5, "a unidade é endurecida (exposição %s, até 2.5)" % exposure.group(1))


def main():
    build = os.path.abspath(sys.argv[1])
    scratch = tempfile.mkdtemp(prefix="ore-package-")
    try:
        debs = make_packages(build, os.path.join(scratch, "out"))
        if not check(set(debs) == {"ore-server", "ore-host"}, "cpack faz os pacotes ore-server e ore-host (fez %s)" % sorted(debs)):
            return 1
        root = os.path.join(scratch, "root")
        os.makedirs(root)
        for deb in debs.values():
            done = run(["dpkg-deb", "-x", deb, root])
            check(done.returncode == 0, "dpkg-deb -x %s: %s" % (deb, done.stderr))
        check_server_package(debs["ore-server"], root, scratch)
        check_host_package(debs["ore-host"], root, scratch)
        run_server_as_its_unit_would(root, scratch)
        verify_unit(root, scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    print("%d falha(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
