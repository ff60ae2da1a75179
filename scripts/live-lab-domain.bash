# shellcheck shell=bash
# The domain of the live test network, sourced by scripts/live-lab: a Samba AD domain controller
# with its internal DNS, two member servers joined to it and a client, each in a network
# namespace of its own on a bridge of their own (namespaces qsdom-*, 10.231.1.0/24). It starts
# and stops apart from the workgroup (qslab-*), which may be in use meanwhile.
#   live-lab domain-up | domain-down | domain-status | domain-exec -- CMD...
#
# Every Samba program of a node runs in a private mount namespace in which Samba's default
# folders (/etc/samba, /var/lib/samba, /var/cache/samba, /run/samba, /var/log/samba) and
# /etc/resolv.conf, /etc/hosts and /etc/nsswitch.conf are the node's own: samba-tool merges the
# host's smb.conf and its helpers log to the default folder whatever the configuration says, and
# no query may leave the machine (the DC forwards no DNS query; every node asks the DC only).

DOM_PREFIX="qsdom"
DOM_NET="10.231.1"
DOM_REALM="CORP.LIVELAB.TEST"
DOM_DNS="corp.livelab.test"
DOM_DOMAIN="CORP"
DOM_STATE="$BASE/domain"
DOM_BRIDGE_NS="$DOM_PREFIX-net"
DOM_CLIENT_NS="$DOM_PREFIX-client"
DOM_CLIENT_ADDRESS="$DOM_NET.2"
DOM_DC_NAME="LIVE-DC1"
DOM_DC_ADDRESS="$DOM_NET.10"
# Domain users: one in Domain Admins, one plain one (the user logged on at the members).
DOM_ADMIN_USER="dadmin"
DOM_PLAIN_USER="duser"
# A computer account that no DNS record names: a scan lists it, nothing resolves it.
DOM_STALE_COMPUTER="LIVE-GONE"

# The members: index -> name, address; the second refuses NTLM (Kerberos only).
member_name() { printf 'LIVE-MEM%d' "$1"; }
# An address no computer has, whose reverse name claims the first member's name.
DOM_FALSE_PTR_ADDRESS="$DOM_NET.99"
member_address() { printf '%s.%d\n' "$DOM_NET" $((10 + $1)); }
member_ntlm() { if [ "$1" = 2 ]; then echo disabled; else echo ntlmv2-only; fi; }
# `ntlm auth = disabled` alone does not stop a member: it passes NTLM logons on to the DC, which
# decides. Without the NTLMSSP mechanism the member offers Kerberos only.
member_ntlmssp() { if [ "$1" = 2 ]; then echo no; else echo yes; fi; }
DOM_MEMBERS=2

dom_node_dir() { printf '%s/%s' "$DOM_STATE" "$1"; }
dom_ns() { printf '%s-%s' "$DOM_PREFIX" "$1"; }

dom_log() { printf '[live-lab domain] %s\n' "$*" >&2; }
dom_die() {
  dom_log "$*"
  exit 1
}

dom_namespaces() {
  ip netns list 2>/dev/null | awk '{print $1}' | grep -E "^$DOM_PREFIX-" || true
}

# in_node NODE CMD...: CMD inside the node's network namespace with the node's own Samba folders
# and name service files bound over the host's in a private mount namespace.
in_node() {
  local node="$1"
  shift
  local dir
  dir="$(dom_node_dir "$node")"
  ip netns exec "$(dom_ns "$node")" unshare --mount --propagation private -- \
    sh -c 'd="$1"; shift
      for pair in etc-samba:/etc/samba lib:/var/lib/samba cache:/var/cache/samba run:/run/samba log:/var/log/samba; do
        mount --bind "$d/${pair%%:*}" "${pair#*:}" || exit 1
      done
      for f in resolv.conf hosts nsswitch.conf; do mount --bind "$d/$f" "/etc/$f" || exit 1; done
      export KRB5_CONFIG="$d/krb5.conf" KRB5CCNAME="FILE:$d/ccache"
      exec "$@"' sh "$dir" "$@"
}

in_node_daemon() {
  local node="$1"
  shift
  in_node "$node" "$(python_bin)" -c 'import os, sys; os.closerange(3, 65536); os.execvp(sys.argv[1], sys.argv[1:])' "$@"
}

dom_add_node() {
  local node="$1" address="$2" ns
  ns="$(dom_ns "$node")"
  ip netns add "$ns"
  ip -n "$DOM_BRIDGE_NS" link add "v$node" type veth peer name eth0 netns "$ns"
  ip -n "$DOM_BRIDGE_NS" link set "v$node" master br0 up
  ip -n "$ns" link set lo up
  ip -n "$ns" addr add "$address/24" dev eth0
  ip -n "$ns" link set eth0 up
}

# The node's folders and name service files: DNS is the DC, and nothing else is asked.
dom_prepare_node() {
  local node="$1" fqdn="$2" address="$3" dir
  dir="$(dom_node_dir "$node")"
  mkdir -p "$dir"/{etc-samba,lib/private,cache,run,log}
  chmod 0755 "$dir" "$dir"/{etc-samba,lib,cache,run,log}
  printf 'search %s\nnameserver %s\noptions timeout:1 attempts:2\n' "$DOM_DNS" "$DOM_DC_ADDRESS" >"$dir/resolv.conf"
  printf '127.0.0.1 localhost\n%s %s %s\n' "$address" "$fqdn" "${fqdn%%.*}" >"$dir/hosts"
  printf 'passwd: files winbind\ngroup: files winbind\nhosts: files dns\n' >"$dir/nsswitch.conf"
  cat >"$dir/krb5.conf" <<EOF
[libdefaults]
  default_realm = $DOM_REALM
  dns_lookup_realm = false
  dns_lookup_kdc = false
  rdns = false
[realms]
  $DOM_REALM = {
    kdc = $DOM_DC_ADDRESS
    admin_server = $DOM_DC_ADDRESS
  }
[domain_realm]
  .$DOM_DNS = $DOM_REALM
  $DOM_DNS = $DOM_REALM
EOF
}

dom_password() { printf 'Qs-%s' "$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 16)"; }

# Users, group membership and the LDAP service names, written straight into the new directory
# before the DC starts. Passwords come on standard input, never on a command line.
dom_populate() {
  local admin_pw="$1" plain_pw="$2" fqdn
  fqdn="$(tr 'A-Z' 'a-z' <<<"$DOM_DC_NAME").$DOM_DNS"
  printf '%s\n%s\n' "$admin_pw" "$plain_pw" | in_node dc "$(python_bin)" -c '
import sys, ldb
from samba.samdb import SamDB
from samba.auth import system_session
from samba.param import LoadParm
admin_pw, plain_pw = sys.stdin.read().splitlines()[:2]
admin, plain, fqdn, dc, realm, domain, stale = sys.argv[1:8]
lp = LoadParm()
lp.load("/etc/samba/smb.conf")
db = SamDB(url=lp.private_path("sam.ldb"), session_info=system_session(), lp=lp)
db.newuser(admin, admin_pw)
db.newuser(plain, plain_pw)
db.add_remove_group_members("Domain Admins", [admin], add_members_operation=True)
# The service names samba_spnupdate would add a few seconds after the start, too late for a
# join that follows at once.
res = db.search(base=db.domain_dn(), scope=ldb.SCOPE_SUBTREE, expression="(sAMAccountName=%s$)" % dc, attrs=["dn"])
m = ldb.Message(res[0].dn)
names = ["ldap/%s" % fqdn, "ldap/%s/%s" % (fqdn, realm.lower()), "ldap/%s/%s" % (fqdn, domain), "ldap/%s" % dc]
m["servicePrincipalName"] = ldb.MessageElement(names, ldb.FLAG_MOD_ADD, "servicePrincipalName")
db.modify(m)
db.newcomputer(stale)
' "$DOM_ADMIN_USER" "$DOM_PLAIN_USER" "$fqdn" "$DOM_DC_NAME" "$DOM_REALM" "$DOM_DOMAIN" "$DOM_STALE_COMPUTER"
}

dom_setup_dc() {
  local password="$1" admin_pw="$2" plain_pw="$3" dir fqdn
  dir="$(dom_node_dir dc)"
  fqdn="$(tr 'A-Z' 'a-z' <<<"$DOM_DC_NAME").$DOM_DNS"
  dom_prepare_node dc "$fqdn" "$DOM_DC_ADDRESS"
  local setup_log="$dir/log/setup.log"
  in_node dc samba-tool domain provision --realm="$DOM_REALM" --domain="$DOM_DOMAIN" --server-role=dc \
    --dns-backend=SAMBA_INTERNAL --host-name="${fqdn%%.*}" --host-ip="$DOM_DC_ADDRESS" \
    --adminpass="$password" --option="interfaces=eth0" --option="bind interfaces only=yes" \
    >>"$setup_log" 2>&1 || return 1
  # Provisioning copies the host's name server into the configuration: no query may leave, so
  # there is no forwarder. It also drops the printing settings.
  local conf="$dir/etc-samba/smb.conf"
  sed -i -e '/dns forwarder/d' "$conf"
  sed -i -e '/^\[global\]/a\
	load printers = no\
	printing = bsd\
	printcap name = /dev/null\
	disable spoolss = yes\
	log file = /var/log/samba/%m.log\
	log level = 1\
	dns proxy = no\
	server services = -kcc -drepl -dnsupdate -ntp_signd -nbt\
	ntlm auth = ntlmv2-only' "$conf"
  dom_populate "$admin_pw" "$plain_pw" >>"$setup_log" 2>&1 || return 1
  in_node_daemon dc samba -D
}

dom_member_conf() {
  local i="$1" dir="$2"
  cat <<EOF
[global]
	netbios name = $(member_name "$i")
	workgroup = $DOM_DOMAIN
	realm = $DOM_REALM
	security = ads
	server role = member server
	interfaces = eth0
	bind interfaces only = yes
	dns proxy = no
	load printers = no
	printing = bsd
	printcap name = /dev/null
	disable spoolss = yes
	log file = /var/log/samba/%m.log
	log level = 1
	ntlm auth = $(member_ntlm "$i")
	gensec:ntlmssp = $(member_ntlmssp "$i")
	kerberos method = secrets and keytab
	idmap config * : backend = tdb
	idmap config * : range = 3000-7999
	idmap config $DOM_DOMAIN : backend = rid
	idmap config $DOM_DOMAIN : range = 10000-999999
	winbind enum users = no
	winbind enum groups = no
	server string = Live lab domain member $i
	unix extensions = no
	store dos attributes = yes
	ea support = yes
	registry shares = no

[C\$]
	path = $dir/C
	comment = Default share
	read only = no
	valid users = @"$DOM_DOMAIN\\Domain Admins"
	admin users = @"$DOM_DOMAIN\\Domain Admins"

[ADMIN\$]
	path = $dir/C/Windows
	comment = Remote Admin
	read only = no
	valid users = @"$DOM_DOMAIN\\Domain Admins"
	admin users = @"$DOM_DOMAIN\\Domain Admins"
EOF
}

# The reverse zone of the lab's subnet, with a name for the DC and each member: a program that
# is given a name or an address confirms it lies in the domain by looking the address up and
# the name it answers up again. One more record claims a member's name for an address that
# name does not lead back to, as anyone who runs a reverse zone can. The password reaches
# samba-tool through its environment, never its command line.
dom_reverse_zone() {
  local password="$1" zone i
  zone="$(awk -F. '{print $3 "." $2 "." $1}' <<<"$DOM_NET").in-addr.arpa"
  dom_dns() { PASSWD="$password" in_node dc samba-tool dns "$@" -U Administrator; }
  dom_dns zonecreate "$DOM_DC_ADDRESS" "$zone" || return 1
  dom_dns add "$DOM_DC_ADDRESS" "$zone" "${DOM_DC_ADDRESS##*.}" PTR \
    "$(tr 'A-Z' 'a-z' <<<"$DOM_DC_NAME").$DOM_DNS" || return 1
  for ((i = 1; i <= DOM_MEMBERS; i++)); do
    dom_dns add "$DOM_DC_ADDRESS" "$zone" "$(member_address "$i" | sed 's/.*\.//')" PTR \
      "$(tr 'A-Z' 'a-z' <<<"$(member_name "$i")").$DOM_DNS" || return 1
  done
  dom_dns add "$DOM_DC_ADDRESS" "$zone" "${DOM_FALSE_PTR_ADDRESS##*.}" PTR \
    "$(tr 'A-Z' 'a-z' <<<"$(member_name 1)").$DOM_DNS"
}

# Joins member i, retrying while the DC is not yet ready for it.
dom_join_member() {
  local i="$1" password="$2" node="mem$i" dir setup_log attempt
  dir="$(dom_node_dir "$node")"
  setup_log="$dir/log/setup.log"
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    if in_node "$node" net ads join -k >>"$setup_log" 2>&1; then
      return 0
    fi
    sleep 2
  done
  return 1
}

dom_setup_member() {
  local i="$1" password="$2" node="mem$i" dir name fqdn
  name="$(member_name "$i")"
  fqdn="$(tr 'A-Z' 'a-z' <<<"$name").$DOM_DNS"
  dir="$(dom_node_dir "$node")"
  dom_prepare_node "$node" "$fqdn" "$(member_address "$i")"
  dom_member_conf "$i" "$dir" >"$dir/etc-samba/smb.conf"
  make_drive "$dir/C" "$DOM_PLAIN_USER"
  # The DC answers Kerberos and LDAP only once it runs; a join before that fails.
  local deadline=$((SECONDS + 60))
  until printf '%s\n' "$password" | in_node "$node" kinit "Administrator@$DOM_REALM" >/dev/null 2>&1 &&
    in_node "$node" ldbsearch -H "ldap://$(tr 'A-Z' 'a-z' <<<"$DOM_DC_NAME").$DOM_DNS" --use-kerberos=required \
      -b '' -s base dnsHostName >/dev/null 2>&1; do
    ((SECONDS < deadline)) || {
      echo "the DC answered no Kerberos LDAP bind within 60 s" >>"$dir/log/setup.log"
      return 1
    }
    sleep 1
  done
  dom_join_member "$i" "$password" || return 1
  rm -f "$dir/ccache"
  in_node_daemon "$node" winbindd -D
  in_node_daemon "$node" smbd -D
}

# The registry of a member: the plain domain user logged on, with the domain's SID for it.
dom_member_registry() {
  local i="$1" user_sid="$2" node="mem$i" dir name
  name="$(member_name "$i")"
  dir="$(dom_node_dir "$node")"
  render "$DATA/registry/HKLM.reg.in" "$dir/registry.reg" NAME="$name" USER="$DOM_PLAIN_USER" \
    USER_SID="$user_sid" COMMENT="Live lab domain member $i"
  render "$DATA/registry/HKU.reg.in" "$dir/HKU.reg" NAME="$DOM_DC_NAME" USER="$DOM_PLAIN_USER" \
    USER_SID="$user_sid"
  sed 1d "$dir/HKU.reg" >>"$dir/registry.reg"
  # The user logged on is the domain's, not the computer's.
  sed -i -e "s/^\"DefaultDomainName\"=.*/\"DefaultDomainName\"=\"$DOM_DOMAIN\"/" \
    -e "s/^\"LastLoggedOnSAMUser\"=.*/\"LastLoggedOnSAMUser\"=\"$DOM_DOMAIN\\\\\\\\$DOM_PLAIN_USER\"/" \
    "$dir/registry.reg"
  echo >>"$dir/registry.reg"
  in_node "$node" net registry import "$dir/registry.reg" >/dev/null 2>>"$dir/log/setup.log"
}

dom_setup_client() {
  local dir
  dir="$(dom_node_dir client)"
  dom_prepare_node client "live-client.$DOM_DNS" "$DOM_CLIENT_ADDRESS"
  mkdir -p "$dir/home/.smb" "$dir"/{lock,state,private}
  cat >"$dir/etc-samba/smb.conf" <<EOF
# The client side of the live test domain: names come from the domain's DNS (the DC), never
# from a broadcast or a server outside.
[global]
	workgroup = $DOM_DOMAIN
	realm = $DOM_REALM
	netbios name = LIVE-DCLIENT
	interfaces = eth0
	name resolve order = host
	client min protocol = SMB2_02
	client max protocol = SMB3
	log file = /var/log/samba/%m.log
EOF
  cp "$dir/etc-samba/smb.conf" "$dir/home/.smb/smb.conf"
  chmod -R a+rX "$dir"
}

dom_wait_ready() {
  local deadline=$((SECONDS + 90)) pending address i
  while :; do
    pending=""
    for address in "$DOM_DC_ADDRESS" $(for ((i = 1; i <= DOM_MEMBERS; i++)); do member_address "$i"; done); do
      ip netns exec "$DOM_CLIENT_NS" timeout 1 bash -c "exec 3<>/dev/tcp/$address/445" 2>/dev/null ||
        pending+=" $address"
    done
    [ -z "$pending" ] && return 0
    ((SECONDS < deadline)) || {
      dom_log "not answering on port 445 after 90 s:$pending"
      return 1
    }
    sleep 0.3
  done
}

dom_stop() {
  local ns
  for ns in $(dom_namespaces); do stop_namespace_processes "$ns"; done
  for ns in $(dom_namespaces); do ip netns del "$ns" 2>/dev/null || dom_log "could not delete namespace $ns"; done
  rm -rf "$DOM_STATE"
  [ -z "$(dom_namespaces)" ] || dom_die "namespaces left behind: $(dom_namespaces | tr '\n' ' ')"
}

dom_take_lock() {
  mkdir -p "$BASE"
  chmod 0755 "$BASE"
  exec 8>"$BASE/domain.lock"
  flock -w 180 8 || dom_die "another domain-up/down still holds $BASE/domain.lock after 180 s"
}

dom_complete() {
  [ -f "$DOM_STATE/domain.env" ] || return 1
  local node
  for node in dc mem1 mem2 client; do
    ip netns list | grep -qw "$(dom_ns "$node")" || return 1
  done
  for node in dc mem1 mem2; do
    [ -n "$(ip netns pids "$(dom_ns "$node")" 2>/dev/null)" ] || return 1
  done
}

dom_up_exit() {
  local rc=$?
  trap - EXIT
  ((rc != 0)) || return 0
  dom_log "domain-up failed; cleaning up"
  local f
  for f in "$DOM_STATE"/*/log/setup.log "$DOM_STATE"/*/log/log.samba "$DOM_STATE"/*/log/log.smbd \
    "$DOM_STATE"/*/log/log.winbindd; do
    [ -s "$f" ] || continue
    dom_log "--- ${f#"$DOM_STATE"/}"
    tail -n 25 "$f" >&2
  done
  # QS_LIVE_LAB_KEEP_FAILED leaves a failed domain as it is, to look at.
  [ -n "${QS_LIVE_LAB_KEEP_FAILED:-}" ] || dom_stop
  exit "$rc"
}

dom_require_tools() {
  local missing=() t
  for t in ip unshare samba samba-tool smbd winbindd net kinit ldbsearch flock timeout; do
    command -v "$t" >/dev/null 2>&1 || missing+=("$t")
  done
  python_bin >/dev/null && "$(python_bin)" -c 'import samba.samdb' 2>/dev/null || missing+=(python3-samba)
  [ -e /lib/x86_64-linux-gnu/libnss_winbind.so.2 ] || ls /lib/*/libnss_winbind.so.2 >/dev/null 2>&1 ||
    missing+=(libnss-winbind)
  if ((${#missing[@]})); then
    dom_log "missing programs: ${missing[*]} (scripts/quillsend deps installs them)"
    exit "$UNSUPPORTED"
  fi
}

cmd_domain_up() {
  local for_tests=0
  [ "${1:-}" = --for-tests ] && for_tests=1
  require_root
  dom_require_tools
  dom_take_lock
  check_state_directory
  if dom_complete; then
    dom_log "already up"
    return 0
  fi
  local start_ns
  start_ns="$(date +%s%N)"
  dom_stop
  if ! ip netns add "$DOM_BRIDGE_NS" 2>/dev/null; then
    dom_log "cannot create network namespaces"
    exit "$UNSUPPORTED"
  fi
  trap dom_up_exit EXIT
  trap 'exit 130' INT TERM HUP
  mkdir -p "$DOM_STATE"
  chmod 0755 "$DOM_STATE"
  ip -n "$DOM_BRIDGE_NS" link set lo up
  ip -n "$DOM_BRIDGE_NS" link add br0 type bridge
  ip -n "$DOM_BRIDGE_NS" link set br0 up

  # Test-only passwords, made fresh for every start and kept only in the state folder.
  local password admin_pw plain_pw
  password="$(dom_password)"
  admin_pw="$(dom_password)"
  plain_pw="$(dom_password)"
  (
    umask 077
    printf 'username = Administrator\npassword = %s\ndomain = %s\n' "$password" "$DOM_DOMAIN" >"$DOM_STATE/credentials"
    printf 'username = %s\npassword = %s\ndomain = %s\n' "$DOM_ADMIN_USER" "$admin_pw" "$DOM_DOMAIN" >"$DOM_STATE/credentials-admin"
    printf 'username = %s\npassword = %s\ndomain = %s\n' "$DOM_PLAIN_USER" "$plain_pw" "$DOM_DOMAIN" >"$DOM_STATE/credentials-user"
  )
  dom_add_node dc "$DOM_DC_ADDRESS"
  local i pids=()
  for ((i = 1; i <= DOM_MEMBERS; i++)); do dom_add_node "mem$i" "$(member_address "$i")"; done
  dom_add_node client "$DOM_CLIENT_ADDRESS"
  dom_setup_client
  dom_log "provisioning the domain controller"
  dom_setup_dc "$password" "$admin_pw" "$plain_pw" || dom_die "the domain controller failed to start"
  dom_log "joining the members"
  for ((i = 1; i <= DOM_MEMBERS; i++)); do
    dom_setup_member "$i" "$password" &
    pids+=($!)
  done
  local pid
  for pid in "${pids[@]}"; do wait "$pid" || dom_die "a member failed to join"; done
  dom_log "members joined"
  dom_reverse_zone "$password" >>"$(dom_node_dir dc)/log/setup.log" 2>&1 || dom_die "the reverse zone could not be made"
  local user_sid
  user_sid="$(in_node mem1 wbinfo -n "$DOM_DOMAIN\\$DOM_PLAIN_USER" | awk '{print $1}')"
  [[ "$user_sid" == S-1-5-21-* ]] || dom_die "the member does not know $DOM_DOMAIN\\$DOM_PLAIN_USER"
  local admin_sid domain_sid
  admin_sid="$(in_node mem1 wbinfo -n "$DOM_DOMAIN\\$DOM_ADMIN_USER" | awk '{print $1}')"
  domain_sid="${user_sid%-*}"
  for ((i = 1; i <= DOM_MEMBERS; i++)); do dom_member_registry "$i" "$user_sid"; done
  dom_wait_ready
  {
    printf 'name address namespace role C$-folder\n'
    printf '%s %s %s dc -\n' "$DOM_DC_NAME" "$DOM_DC_ADDRESS" "$(dom_ns dc)"
    for ((i = 1; i <= DOM_MEMBERS; i++)); do
      printf '%s %s %s member-ntlm-%s %s\n' "$(member_name "$i")" "$(member_address "$i")" "$(dom_ns "mem$i")" \
        "$(member_ntlm "$i")" "$(dom_node_dir "mem$i")/C"
    done
  } >"$DOM_STATE/computers"
  local elapsed_ms=$((($(date +%s%N) - start_ns) / 1000000))
  {
    echo "DOMAIN=$DOM_DOMAIN"
    echo "REALM=$DOM_REALM"
    echo "DNS_DOMAIN=$DOM_DNS"
    echo "DOMAIN_SID=$domain_sid"
    echo "DC_NAME=$DOM_DC_NAME"
    echo "DC_ADDRESS=$DOM_DC_ADDRESS"
    echo "MEMBER=$(member_name 1)"
    echo "MEMBER_DRIVE=$(dom_node_dir mem1)/C"
    echo "KERBEROS_MEMBER=$(member_name 2)"
    echo "KERBEROS_MEMBER_DRIVE=$(dom_node_dir mem2)/C"
    echo "STALE_COMPUTER=$DOM_STALE_COMPUTER"
    echo "FALSE_PTR_ADDRESS=$DOM_FALSE_PTR_ADDRESS"
    echo "MEMBER_ADDRESS=$(member_address 1)"
    echo "ADMIN_USER=$DOM_ADMIN_USER"
    echo "ADMIN_SID=$admin_sid"
    echo "PLAIN_USER=$DOM_PLAIN_USER"
    echo "PLAIN_SID=$user_sid"
    echo "CLIENT_NS=$DOM_CLIENT_NS"
    echo "CLIENT_HOME=$(dom_node_dir client)/home"
    echo "CLIENT_CONF=$(dom_node_dir client)/etc-samba/smb.conf"
    echo "CREDENTIALS=$DOM_STATE/credentials"
    echo "ADMIN_CREDENTIALS=$DOM_STATE/credentials-admin"
    echo "PLAIN_CREDENTIALS=$DOM_STATE/credentials-user"
    echo "STARTED_FOR_TESTS=$for_tests"
    echo "UP_MS=$elapsed_ms"
  } >"$DOM_STATE/domain.env"
  dom_log "up: $DOM_DC_NAME and $DOM_MEMBERS members of $DOM_REALM, client namespace $DOM_CLIENT_NS (${elapsed_ms} ms)"
}

cmd_domain_down() {
  require_root
  dom_take_lock
  dom_stop
  dom_log "down"
}

cmd_domain_status() {
  if ! [ -f "$DOM_STATE/domain.env" ]; then
    echo "down"
    [ -z "$(dom_namespaces)" ] || echo "left over namespaces: $(dom_namespaces | tr '\n' ' ') (run domain-down)"
    exit 3
  fi
  local ok=1
  if dom_complete; then echo "up"; else
    echo "incomplete (run domain-down, then domain-up)"
    ok=0
  fi
  grep -E '^(DOMAIN|REALM|DC_NAME|DC_ADDRESS|MEMBER|KERBEROS_MEMBER|CLIENT_NS|UP_MS)=' "$DOM_STATE/domain.env"
  ((ok)) || exit 1
}

# CMD inside the domain's client namespace: the DC as its only name server, the client's Samba
# and Kerberos configuration, and a credential cache of the lab's own (KRB5CCNAME).
cmd_domain_exec() {
  [ "${1:-}" = "--" ] && shift
  (($#)) || dom_die "usage: live-lab domain-exec -- COMMAND [ARGS...]"
  require_root
  [ -f "$DOM_STATE/domain.env" ] || dom_die "the domain is down (scripts/live-lab domain-up)"
  local dir
  dir="$(dom_node_dir client)"
  ip netns exec "$DOM_CLIENT_NS" unshare --mount --propagation private -- \
    sh -c 'd="$1"; shift
      for f in resolv.conf hosts; do mount --bind "$d/$f" "/etc/$f" || exit 1; done
      if [ -f /etc/samba/smb.conf ]; then mount --bind "$d/etc-samba/smb.conf" /etc/samba/smb.conf; else export HOME="$d/home"; fi
      export KRB5_CONFIG="$d/krb5.conf"
      [ -n "${KRB5CCNAME:-}" ] || export KRB5CCNAME="FILE:$d/ccache"
      exec "$@"' sh "$dir" "$@"
}
