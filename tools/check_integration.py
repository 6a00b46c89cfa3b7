#!/usr/bin/env python3
"""Checks the service's integration files against each other and against the interface.

The VINTF manifest fragment and the framework compatibility-matrix fragment must be well-formed
and name the package, the latest frozen version and the instance that the .aidl files, the
interface library and the service's code use; the init .rc must run the path where Android.bp
installs the binary and name the instance it serves; service_contexts must label that instance
and file_contexts that path, with types that the policy declares for the purpose, and the
service's domain may call itself (a second instance pings the holder). Every module of
every Android.bp that links the interface library links its latest version; the aidl_interface
names an owner; the library reaches include/ through its headers module, which the README's
device steps name. AOSP's service fuzzer is a vendor cc_fuzz of service_fuzzer_defaults that
links the library and calls fuzzService; every cc_fuzz names whom to tell of a crash. The README's policy macros (and the policy's own) take attributes that
sepolicy/ declares; its device steps install tpctl for debug builds only, push to /vendor only
after a remount that reboots, and run the acceptance test as root. The service binary's refusal
line names the manifest fragment that Android.bp installs. For bring-up: the .rc of sim/ defines
the shipped service again, whole and marked override, under a file name that init reads after
the shipped one, and plays a scenario that a prebuilt_etc of the tree installs; every
prebuilt_etc's source exists; the README's bring-up lines name only modules of the tree and
restart the service by its init name.

Usage: tools/check_integration.py [--root DIR]   (DIR: the repository, by default this one)
Prints one line per fault and exits 1 if there is any.
"""

import argparse
import os
import re
import subprocess
import sys
import xml.etree.ElementTree as ET

INTERFACE = "ITouchscreen"
BRINGUP_BP = "sim/Android.bp"
BRINGUP_SECTION = "### Bring-up on the simulated device"
SCENARIO_VARIABLE = "TP_SIM_SCENARIO"
LIBRARY = "vendor.zelvo.hardware.tp.impl"
HEADERS = "vendor.zelvo.hardware.tp.impl-headers"
TPCTL = "tpctl"
SERVICE_FUZZER = "vendor.zelvo.hardware.tp-service_fuzzer"
README = "README.md"


class Checker:
    def __init__(self, root):
        self.root = root
        self.faults = []

    def fault(self, where, text):
        self.faults.append(f"{where}: {text}")

    def read(self, path):
        try:
            with open(os.path.join(self.root, path), encoding="utf-8") as f:
                return f.read()
        except OSError as e:
            self.fault(path, f"cannot read: {e.strerror}")
            return None

    def xml(self, path):
        text = self.read(path)
        if text is None:
            return None
        try:
            return ET.fromstring(text)
        except ET.ParseError as e:
            self.fault(path, f"not well-formed XML: {e}")
            return None

    def expect(self, where, what, found, wanted):
        if found != wanted:
            self.fault(where, f"{what} is {found!r}, expected {wanted!r}")


def strip_bp_comments(text):
    return re.sub(r"//[^\n]*", "", text)


def bp_module(text, module_type):
    """The body of the first module of this type in an Android.bp, or None."""
    m = re.search(r"^" + re.escape(module_type) + r"\s*\{(.*?)^\}", text, re.S | re.M)
    return m.group(1) if m else None


def bp_modules(text):
    """[(type, name, body)] of every top-level module of an Android.bp, comments left out."""
    return [(m.group(1), bp_string(m.group(2), "name"), m.group(2))
            for m in re.finditer(r"^(\w+)\s*\{(.*?)^\}", strip_bp_comments(text), re.S | re.M)]


def all_bp_modules(c):
    """(Android.bp, kind, name, body) of every module of every Android.bp of the tree."""
    for bp in android_bp_files(c):
        text = c.read(bp)
        if text is None:
            continue
        for kind, name, body in bp_modules(text):
            yield bp, kind, name, body


def bp_named(text, name):
    """The body of the module of this name in an Android.bp, or None."""
    return next((body for _, n, body in bp_modules(text) if n == name), None)


def android_bp_files(c):
    """Every Android.bp of the repository, tracked or new (not ignored), as git lists them."""
    try:
        out = subprocess.run(["git", "-C", c.root, "ls-files", "--cached", "--others",
                              "--exclude-standard", "--", "Android.bp", "*/Android.bp"],
                             capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as e:
        c.fault(c.root, f"cannot list the Android.bp files with git: {e}")
        return []
    return sorted(set(f for f in out.splitlines() if os.path.basename(f) == "Android.bp"))


def bp_string(body, prop):
    m = re.search(r"^\s*" + prop + r':\s*"([^"]*)"', body, re.M)
    return m.group(1) if m else None


def bp_list(body, prop):
    m = re.search(r"^\s*" + prop + r":\s*\[(.*?)\]", body, re.S | re.M)
    return re.findall(r'"([^"]*)"', m.group(1)) if m else None


def bp_bool(body, prop):
    m = re.search(r"^\s*" + prop + r":\s*(true|false)", body, re.M)
    return m.group(1) == "true" if m else None


def interface_facts(c):
    """(package, version) from the .aidl sources and the frozen API."""
    src = f"aidl/vendor/zelvo/hardware/tp/{INTERFACE}.aidl"
    text = c.read(src)
    package = None
    if text is not None:
        m = re.search(r"^package\s+([\w.]+)\s*;", text, re.M)
        package = m.group(1) if m else None
        if package is None:
            c.fault(src, "no package declaration")
        if not re.search(r"@VintfStability\s+interface\s+" + INTERFACE + r"\b", text):
            c.fault(src, f"{INTERFACE} is not a @VintfStability interface")
    version = None
    if package is not None:
        api = os.path.join("aidl", "aidl_api", package)
        try:
            frozen = sorted(int(d) for d in os.listdir(os.path.join(c.root, api)) if d.isdigit())
        except OSError:
            frozen = []
        if not frozen:
            c.fault(api, "no frozen version")
        else:
            version = frozen[-1]
        bp = c.read("aidl/Android.bp")
        if bp is not None and version is not None:
            body = bp_module(strip_bp_comments(bp), "aidl_interface") or ""
            c.expect("aidl/Android.bp", "name", bp_string(body, "name"), package)
            c.expect("aidl/Android.bp", "stability", bp_string(body, "stability"), "vintf")
            if f'version: "{version}"' not in body:
                c.fault("aidl/Android.bp", f"versions_with_info lacks version {version}")
            # A vendor interface without one fails inside a soong_namespace and is taken for
            # the platform's own by the freeze tooling.
            if not bp_string(body, "owner"):
                c.fault("aidl/Android.bp", "aidl_interface names no owner")
    return package, version


def check_code(c, package, version, instance):
    stub = "host/src/TouchscreenInterface.cpp"
    text = c.read(stub)
    if text is not None:
        m = re.search(INTERFACE + r'::descriptor\s*=\s*"([^"]*)"', text)
        c.expect(stub, f"{INTERFACE}::descriptor", m.group(1) if m else None,
                 f"{package}.{INTERFACE}")
    code = "server/TouchscreenService.cpp"
    text = c.read(code)
    if text is not None:
        m = re.search(r'::descriptor\)\s*\+\s*"/([^"]*)"', text)
        c.expect(code, "the instance it publishes", m.group(1) if m else None, instance)
    for bp, _, name, body in all_bp_modules(c):
        for lib, n in re.findall(r'"(' + re.escape(package) + r'-V(\d+)-ndk)"', body):
            c.expect(bp, f"the interface library of {name}", lib, f"{package}-V{version}-ndk")


def check_manifest(c, path, package, version, instance):
    root = c.xml(path)
    if root is None:
        return
    c.expect(path, "root element", root.tag, "manifest")
    c.expect(path, "manifest type", root.get("type"), "device")
    hals = root.findall("hal")
    if len(hals) != 1:
        c.fault(path, f"{len(hals)} <hal> elements, expected 1")
        return
    hal = hals[0]
    c.expect(path, "hal format", hal.get("format"), "aidl")
    c.expect(path, "hal name", hal.findtext("name"), package)
    c.expect(path, "hal version", hal.findtext("version"), str(version))
    c.expect(path, "hal fqname", hal.findtext("fqname"), f"{INTERFACE}/{instance}")


def check_matrix(c, path, package, version, instance):
    root = c.xml(path)
    if root is None:
        return
    c.expect(path, "root element", root.tag, "compatibility-matrix")
    c.expect(path, "matrix type", root.get("type"), "framework")
    hals = [h for h in root.findall("hal") if h.findtext("name") == package]
    if len(hals) != 1:
        c.fault(path, f"{len(hals)} <hal> elements name {package}, expected 1")
        return
    hal = hals[0]
    c.expect(path, "hal format", hal.get("format"), "aidl")
    versions = hal.findtext("version", "")
    m = re.fullmatch(r"\s*(\d+)(?:-(\d+))?\s*", versions)
    if not m or not int(m.group(1)) <= version <= int(m.group(2) or m.group(1)):
        c.fault(path, f"hal version {versions!r} does not take version {version}")
    interfaces = [i for i in hal.findall("interface") if i.findtext("name") == INTERFACE]
    if len(interfaces) != 1:
        c.fault(path, f"{len(interfaces)} <interface> elements name {INTERFACE}, expected 1")
    elif instance not in [i.text for i in interfaces[0].findall("instance")]:
        c.fault(path, f"{INTERFACE} has no instance {instance!r}")


def check_binary(c):
    """The installed path of the service binary and its init and VINTF files, from Android.bp."""
    bp = "server/Android.bp"
    text = c.read(bp)
    if text is None:
        return None, [], []
    body = bp_module(strip_bp_comments(text), "cc_binary")
    if body is None:
        c.fault(bp, "no cc_binary")
        return None, [], []
    name = bp_string(body, "name")
    c.expect(bp, "vendor", bp_bool(body, "vendor"), True)
    c.expect(bp, "relative_install_path", bp_string(body, "relative_install_path"), "hw")
    rcs = bp_list(body, "init_rc") or []
    xmls = bp_list(body, "vintf_fragments") or []
    if len(rcs) != 1:
        c.fault(bp, f"init_rc lists {rcs}, expected one .rc")
    if len(xmls) != 1:
        c.fault(bp, f"vintf_fragments lists {xmls}, expected one manifest fragment")
    for f in rcs + xmls:
        if not os.path.isfile(os.path.join(c.root, "server", f)):
            c.fault(bp, f"{f} does not exist")
    return f"/vendor/bin/hw/{name}", ["server/" + f for f in rcs], ["server/" + f for f in xmls]


def rc_options(text):
    """The option lines of an init .rc (comments and the service line left out), as written."""
    return [line.strip() for line in text.splitlines()
            if line.strip() and not line.strip().startswith("#") and line[:1].isspace()]


def check_rc(c, path, binary, instance_name):
    """The .rc's one service runs binary and serves instance_name; returns (name, options)."""
    text = c.read(path)
    if text is None:
        return None, []
    services = re.findall(r"^service\s+(\S+)\s+(\S+)", text, re.M)
    if len(services) != 1:
        c.fault(path, f"{len(services)} services, expected 1")
        return None, []
    c.expect(path, "the path the service runs", services[0][1], binary)
    if not re.search(r"^\s+class\s+hal\b", text, re.M):
        c.fault(path, "the service is not of class hal")
    interfaces = re.findall(r"^\s+interface\s+aidl\s+(\S+)", text, re.M)
    c.expect(path, "the aidl interfaces it serves", interfaces, [instance_name])
    return services[0][0], rc_options(text)


def prebuilt_etcs(c):
    """[(Android.bp, module name, src, installed path)] of every vendor prebuilt_etc of the tree;
    a source that does not exist is a fault."""
    found = []
    for bp, kind, name, body in all_bp_modules(c):
        if kind != "prebuilt_etc":
            continue
        src = bp_string(body, "src")
        if src is None or not os.path.isfile(os.path.join(c.root, os.path.dirname(bp), src)):
            c.fault(bp, f"the source of {name}, {src!r}, does not exist")
            continue
        if bp_bool(body, "vendor") is not True:
            c.fault(bp, f"{name} is not vendor: true")
            continue
        filename = bp_string(body, "filename") or os.path.basename(src)
        sub_dir = bp_string(body, "sub_dir")
        installed = "/vendor/etc/" + (sub_dir + "/" if sub_dir else "") + filename
        found.append((bp, name, os.path.join(os.path.dirname(bp), src), installed))
    return found


def check_bringup_rc(c, shipped_rc, shipped, binary, instance_name, etcs):
    """The bring-up .rc replaces the shipped service (shipped: its name and options, as check_rc
    gives them) whole and plays an installed scenario."""
    shipped_name, shipped_options = shipped
    if shipped_name is None:
        return
    rcs = [e for e in etcs if e[0] == BRINGUP_BP and e[3].startswith("/vendor/etc/init/")]
    if len(rcs) != 1:
        c.fault(BRINGUP_BP, f"{len(rcs)} prebuilt_etc install an .rc in /vendor/etc/init, "
                "expected 1")
        return
    _, module, path, installed = rcs[0]
    # init reads a folder's files in the order of their names; the last definition wins.
    shipped_file = os.path.basename(shipped_rc)
    if not os.path.basename(installed) > shipped_file:
        c.fault(BRINGUP_BP, f"{module} is installed as {os.path.basename(installed)}, which init "
                f"reads before {shipped_file}")
    name, options = check_rc(c, path, binary, instance_name)
    if name is None:
        return
    c.expect(path, "the service it defines", name, shipped_name)
    if "override" not in options:
        c.fault(path, "the service is not marked override")
    for option in shipped_options:
        if option not in options:
            c.fault(path, f"lacks {option!r} of {shipped_rc}: override replaces it whole")
    scenarios = [o.split()[2] for o in options
                 if o.split()[:2] == ["setenv", SCENARIO_VARIABLE] and len(o.split()) == 3]
    if len(scenarios) != 1:
        c.fault(path, f"{len(scenarios)} lines setenv {SCENARIO_VARIABLE} FILE, expected 1")
    elif scenarios[0] not in [e[3] for e in etcs]:
        c.fault(path, f"{SCENARIO_VARIABLE} names {scenarios[0]}, which no prebuilt_etc "
                "installs")


def check_refusal(c, manifests):
    """The refusal line of the service names the fragment that Android.bp installs."""
    code = "server/TouchscreenService.cpp"
    text = c.read(code)
    if text is None or len(manifests) != 1:
        return
    m = re.search(r'kManifestFragment\s*=\s*"([^"]*)"', text)
    c.expect(code, "the manifest fragment its refusal names", m.group(1) if m else None,
             os.path.basename(manifests[0]))


def context_lines(c, path):
    text = c.read(path)
    if text is None:
        return []
    lines = []
    for line in text.splitlines():
        line = line.split("#", 1)[0].strip()
        if line:
            fields = line.split()
            m = re.fullmatch(r"u:object_r:(\w+):s0", fields[-1])
            if not m:
                c.fault(path, f"bad context in {line!r}")
                continue
            lines.append((fields[0], m.group(1)))
    return lines


def policy_files(c):
    """{path: text} of the policy files of sepolicy/vendor (the .te files and attributes)."""
    files = {}
    folder = os.path.join(c.root, "sepolicy", "vendor")
    for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
        if name.endswith(".te") or name == "attributes":
            path = os.path.join("sepolicy", "vendor", name)
            files[path] = c.read(path) or ""
    return files


def policy_types(c):
    """{type: [attributes]} and the init_daemon_domain / add_service calls of sepolicy/vendor."""
    types, daemons, added = {}, [], []
    for path, text in policy_files(c).items():
        for t, attrs in re.findall(r"^type\s+(\w+)\s*((?:,\s*\w+\s*)*);", text, re.M):
            types[t] = re.findall(r"\w+", attrs)
        daemons += re.findall(r"^init_daemon_domain\((\w+)\)", text, re.M)
        added += re.findall(r"^add_service\((\w+),\s*(\w+)\)", text, re.M)
        # The platform's macro: the HAL's servers add the service, its clients find it.
        added += [(hal + "_server", svc) for hal, svc in
                  re.findall(r"^hal_attribute_service\((\w+),\s*(\w+)\)", text, re.M)]
    if not types:
        c.fault("sepolicy/vendor", "declares no type")
    return types, daemons, added


def policy_names(c):
    """(every name that sepolicy/vendor declares, the HAL attributes that hal_attribute makes)."""
    types, _, _ = policy_types(c)
    names, hals = set(types), set()
    for text in policy_files(c).values():
        names.update(re.findall(r"^attribute\s+(\w+)\s*;", text, re.M))
        for hal in re.findall(r"^hal_attribute\((\w+)\)", text, re.M):
            hals.add("hal_" + hal)
            names.update({"hal_" + hal, f"hal_{hal}_client", f"hal_{hal}_server"})
    return names, hals


# Policy macros whose second argument is a HAL attribute (hal_foo, as hal_attribute(foo) makes
# it): they append _client or _server to it themselves.
HAL_DOMAIN_MACROS = ("hal_client_domain", "hal_server_domain")
POLICY_MACROS = HAL_DOMAIN_MACROS + ("hal_attribute", "hal_attribute_service", "add_service",
                                     "binder_call", "binder_use", "init_daemon_domain")


def check_macro_lines(c, path, text, names, hals):
    """Each policy macro in text takes attributes that sepolicy/ declares. Names of other
    policies (a client's domain, platform types) are the device's and not checked; placeholders
    such as <client domain> neither."""
    pattern = r"\b(" + "|".join(POLICY_MACROS) + r")\(([^()]*)\)"
    for line in text.splitlines():
        for macro, args in re.findall(pattern, line):
            args = [a.strip() for a in args.split(",")]
            if macro in HAL_DOMAIN_MACROS:
                if len(args) != 2 or args[1] not in hals:
                    c.fault(path, f"{macro}({', '.join(args)}): the second argument must be a "
                            f"HAL attribute that sepolicy/ declares ({', '.join(sorted(hals))})")
                continue
            if macro == "hal_attribute":
                if any("hal_" + a not in hals for a in args):
                    c.fault(path, f"hal_attribute({', '.join(args)}) is not sepolicy/'s")
                continue
            for a in args:
                ours = any(a == h or a.startswith(h + "_") for h in hals)
                if ours and a not in names:
                    c.fault(path, f"{macro}({', '.join(args)}): {a} is not declared in sepolicy/")


def check_policy(c, package, instance, binary):
    types, daemons, added = policy_types(c)
    name = f"{package}.{INTERFACE}/{instance}"
    labels = [t for n, t in context_lines(c, "sepolicy/vendor/service_contexts") if n == name]
    if len(labels) != 1:
        c.fault("sepolicy/vendor/service_contexts", f"{len(labels)} lines label {name}")
    else:
        t = labels[0]
        attrs = types.get(t)
        if attrs is None:
            c.fault("sepolicy/vendor/service_contexts", f"type {t} is not declared")
        elif not {"hal_service_type", "service_manager_type"} <= set(attrs):
            c.fault("sepolicy/vendor", f"{t} is not a hal_service_type and service_manager_type")
        if not any(s == t for _, s in added):
            c.fault("sepolicy/vendor", f"nothing may add_service {t}")
    if binary is None:
        return
    labels = [t for p, t in context_lines(c, "sepolicy/vendor/file_contexts")
              if re.fullmatch(p, binary)]
    if len(labels) != 1:
        c.fault("sepolicy/vendor/file_contexts", f"{len(labels)} lines label {binary}")
        return
    t = labels[0]
    if "exec_type" not in types.get(t, []):
        c.fault("sepolicy/vendor/file_contexts", f"{t} is not a declared exec_type")
    domains = [d for d in daemons if d + "_exec" == t and d in types]
    if not domains:
        c.fault("sepolicy/vendor", f"no init_daemon_domain for a domain whose exec type is {t}")
        return
    # A second instance pings the live holder of the name, a process of the same domain.
    calls_self = rf"^allow\s+{domains[0]}\s+self\s*:\s*binder\s+[^;]*\bcall\b[^;]*;"
    if not any(re.search(calls_self, text, re.M) for text in policy_files(c).values()):
        c.fault("sepolicy/vendor", f"{domains[0]} may not call itself (allow {domains[0]} "
                "self:binder call;), which a second instance's ping of the holder needs")


def check_headers(c):
    """The headers module exports include/ for device modules, and the library uses it."""
    text = c.read("Android.bp")
    if text is None:
        return
    headers = bp_named(text, HEADERS)
    if headers is None:
        c.fault("Android.bp", f"no cc_library_headers {HEADERS}")
    else:
        c.expect("Android.bp", f"{HEADERS} export_include_dirs",
                 bp_list(headers, "export_include_dirs"), ["include"])
        c.expect("Android.bp", f"{HEADERS} vendor", bp_bool(headers, "vendor"), True)
    library = bp_named(text, LIBRARY)
    if library is None:
        c.fault("Android.bp", f"no module {LIBRARY}")
        return
    for prop in ("header_libs", "export_header_lib_headers"):
        if HEADERS not in (bp_list(library, prop) or []):
            c.fault("Android.bp", f"{LIBRARY} lacks {HEADERS} in {prop}")


def bp_block(body, prop):
    """The body of a nested block (prop: { ... }) of a module, or None."""
    m = re.search(r"^([ \t]*)" + prop + r":\s*\{(.*?)^\1\}", body, re.S | re.M)
    return m.group(2) if m else None


def check_fuzzers(c, package, version):
    """AOSP's service fuzzer in the shape the fuzzing infrastructure runs, and an owner for every
    fuzzer."""
    found = False
    for bp, kind, name, body in all_bp_modules(c):
        if kind != "cc_fuzz":
            continue
        config = bp_block(body, "fuzz_config")
        if not (bp_list(config or "", "cc") or []):
            c.fault(bp, f"{name} names nobody to tell of a crash (fuzz_config cc)")
        if name != SERVICE_FUZZER:
            continue
        found = True
        if "service_fuzzer_defaults" not in (bp_list(body, "defaults") or []):
            c.fault(bp, f"{name} is not of the defaults service_fuzzer_defaults")
        c.expect(bp, f"{name} vendor", bp_bool(body, "vendor"), True)
        libs = (bp_list(body, "shared_libs") or []) + (bp_list(body, "static_libs") or [])
        for lib in (LIBRARY, f"{package}-V{version}-ndk"):
            if lib not in libs:
                c.fault(bp, f"{name} does not link {lib}")
        srcs = bp_list(body, "srcs") or []
        if len(srcs) != 1:
            c.fault(bp, f"{name} has sources {srcs}, expected one")
            continue
        src = os.path.join(os.path.dirname(bp), srcs[0])
        code = c.read(src)
        if code is not None and not re.search(
                r"android::fuzzService\(\s*\w+->asBinder\(\)\.get\(\),\s*"
                r"FuzzedDataProvider\(data,\s*size\)\)", code):
            c.fault(src, "does not call android::fuzzService(service->asBinder().get(), "
                    "FuzzedDataProvider(data, size))")
    if not found:
        c.fault("Android.bp", f"no cc_fuzz {SERVICE_FUZZER}")


def code_paragraphs(text):
    """The code blocks of a Markdown text (lines indented by 4 or more), split at blank lines."""
    paragraphs = re.split(r"\n\s*\n", text)
    return [p for p in paragraphs if p.strip() and all(re.match(r"    ", l)
                                                       for l in p.splitlines() if l.strip())]


def bp_module_names(c):
    return set(name for _, _, name, _ in all_bp_modules(c) if name)


def check_bringup_readme(c, text, service):
    """The bring-up lines install only modules of the tree, and restart the service by name."""
    start = text.find(BRINGUP_SECTION)
    if start < 0:
        c.fault(README, f"no section {BRINGUP_SECTION[4:]!r}")
        return
    end = text.find("\n#", start + len(BRINGUP_SECTION))
    section = text[start:end if end >= 0 else len(text)]
    modules = bp_module_names(c)
    code = "\n".join(code_paragraphs(section)).replace("\\\n", " ")
    listed = []
    for line in code.splitlines():
        m = re.match(r"\s*PRODUCT_PACKAGES\w*\s*\+?:?=([^#]*)", line)
        if m:
            listed += m.group(1).split()
    if not listed:
        c.fault(README, "the bring-up lines install no package")
    for module in listed:
        if module not in modules:
            c.fault(README, f"the bring-up lines install {module}, which no Android.bp of the "
                    "tree defines")
    if service is None:
        return
    for verb in ("stop", "start"):
        if not re.search(r"\badb shell " + verb + r" " + re.escape(service) + r"\s*$", code,
                         re.M):
            c.fault(README, f"the bring-up steps do not {verb} {service} (adb shell {verb} "
                    f"{service})")


def check_readme(c, names, hals, service):
    text = c.read(README)
    if text is None:
        return
    check_bringup_readme(c, text, service)
    check_macro_lines(c, README, text, names, hals)
    # tpctl is a root tool for debug builds: never in a user build's image.
    packages = re.findall(r"^\s*(PRODUCT_PACKAGES\w*)\s*\+?:?=([^\n#]*)", text, re.M)
    if any(v == "PRODUCT_PACKAGES" and TPCTL in l.split() for v, l in packages):
        c.fault(README, f"{TPCTL} is in PRODUCT_PACKAGES, not PRODUCT_PACKAGES_DEBUG")
    if not any(v == "PRODUCT_PACKAGES_DEBUG" and TPCTL in l.split() for v, l in packages):
        c.fault(README, f"no PRODUCT_PACKAGES_DEBUG line installs {TPCTL}")
    if not re.search(r'header_libs:\s*\[\s*"' + re.escape(HEADERS) + '"', text):
        c.fault(README, f"the device module steps do not say header_libs: [\"{HEADERS}\"]")
    for block in code_paragraphs(text):
        lines = [re.sub(r"#.*", "", line) for line in block.splitlines()]
        for i, line in enumerate(lines):
            before = "\n".join(lines[:i])
            # The first remount of a verified device only turns verity off.
            if re.search(r"\badb push\s+\S+\s+/vendor\b", line) and not (
                    re.search(r"\badb root\b", before) and re.search(r"\badb remount\b", before)
                    and re.search(r"\badb (reboot|remount -R)\b", before)):
                c.fault(README, f"{line.strip()!r} without adb root, adb remount and a reboot "
                        "before it")
            # As shell the test finds the service but may not call it.
            if re.search(r"\badb shell\s+/data/local/tmp/", line) and not re.search(
                    r"\badb root\b", before):
                c.fault(README, f"{line.strip()!r} without adb root before it")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(__file__), ".."))
    args = parser.parse_args()
    c = Checker(os.path.abspath(args.root))
    package, version = interface_facts(c)
    instance = "default"
    shipped = (None, [])
    etcs = prebuilt_etcs(c)
    if package is not None and version is not None:
        check_code(c, package, version, instance)
        binary, rcs, manifests = check_binary(c)
        for rc in rcs:
            shipped = check_rc(c, rc, binary, f"{package}.{INTERFACE}/{instance}")
        for manifest in manifests:
            check_manifest(c, manifest, package, version, instance)
        check_refusal(c, manifests)
        check_matrix(c, "server/framework_compatibility_matrix.xml", package, version, instance)
        check_policy(c, package, instance, binary)
        if len(rcs) == 1:
            check_bringup_rc(c, rcs[0], shipped, binary, f"{package}.{INTERFACE}/{instance}",
                             etcs)
        check_fuzzers(c, package, version)
    names, hals = policy_names(c)
    for path, text in policy_files(c).items():
        check_macro_lines(c, path, text, names, hals)
    check_headers(c)
    check_readme(c, names, hals, shipped[0])
    for f in c.faults:
        print(f)
    if c.faults:
        print(f"integration files: {len(c.faults)} fault(s)", file=sys.stderr)
        return 1
    print("integration files: consistent")
    return 0


if __name__ == "__main__":
    sys.exit(main())
