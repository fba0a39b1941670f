-- Application database for PostgreSQL: the tables the utility reads and writes, a sample import
-- function, and the AFD database as the schema marvessa_afd (setting databaseAFD) with the utility's
-- own tables. Run with psql, as the owner of an empty database:
--   createdb ponto && psql -d ponto -v ON_ERROR_STOP=1 -f db/postgresql/schema.sql
-- The per-clock tables of each clock: db/postgresql/clock-tables.sql.
--
-- Rights of the utility's login (here "topdata"; the monitoring login needs only the selects):
--   grant select, update on tbrep to topdata;
--   grant select on tbcolaborador, tbcolaboradorbiometria, tbcontrole to topdata;
--   grant select, insert, delete on tbcolabrep to topdata;
--   grant execute on function spImportaAfd(varchar, varchar, integer, integer) to topdata;
--   grant usage, create on schema marvessa_afd to topdata;  -- create: each clock's tbafd_ table
--   grant select, insert, update, delete on all tables in schema marvessa_afd to topdata;

create table tbrep (
    idempresa integer not null,
    idunidade integer not null,
    idrep varchar(17) not null,
    descricao varchar(100),
    ip varchar(20),
    portaip integer,
    modeloequipamento varchar(20),
    ativo char(1) not null default 'S',
    comunicalocal char(1) not null default 'N',
    ultimostatus varchar(100),
    dhultimostatus timestamp(0)
);

create table tbcolaborador (
    idempresa integer not null,
    idunidade integer not null,
    idcolaborador integer not null,
    cpf varchar(14),
    pis varchar(14),
    nome varchar(100),
    primary key (idempresa, idcolaborador)
);

create table tbcolaboradorbiometria (
    idempresa integer not null,
    pis varchar(14) not null,
    codigobiometria varchar(20),
    usadigital char(1),
    idcracha varchar(20),
    senharep varchar(10)
);

create table tbcontrole (
    idempresa integer not null,
    idunidade integer not null,
    idcolaborador integer not null
);

create table tbcolabrep (
    idempresa integer not null,
    idrep varchar(17) not null,
    pis varchar(14) not null,
    autorizado char(1),
    datahora timestamp(0),
    primary key (idempresa, idrep, pis)
);

-- The punches of the time-and-attendance application, filed by the import function.
create table tbmarcacao (
    idempresa integer not null,
    idunidade integer not null,
    idrep varchar(17) not null,
    nsr varchar(9) not null,
    tiporeg varchar(1),
    datahora varchar(24),
    identificador varchar(12),
    linha varchar(500) not null,
    importadoem timestamp(0) not null default localtimestamp(0),
    primary key (idrep, nsr)
);

-- The import procedure, as a function: the utility calls it with select, one line at a time. A line
-- imported twice is filed once. Punches are record type 3, told apart by their length: 34
-- characters, Portaria 1510 (ddmmaaaa hhmm, PIS from 23); 50, Portaria 671
-- (aaaa-mm-ddThh:mm:00-0300, CPF from 35, CRC-16). Every other line is ignored.
create function spImportaAfd(linha varchar, rep varchar, idempresa integer, idunidade integer)
returns void language sql as $$
    insert into tbmarcacao (idempresa, idunidade, idrep, nsr, tiporeg, datahora, identificador, linha)
    select $3, $4, $2, substr($1, 1, 9), substr($1, 10, 1),
           case length($1)
               when 34 then substr($1, 15, 4) || '-' || substr($1, 13, 2) || '-' || substr($1, 11, 2) || ' ' ||
                            substr($1, 19, 2) || ':' || substr($1, 21, 2)
               when 50 then substr($1, 11, 10) || ' ' || substr($1, 22, 5)
           end,
           case length($1) when 34 then substr($1, 23, 12) when 50 then substr($1, 35, 12) end,
           $1
    where substr($1, 10, 1) = '3' and length($1) in (34, 50)
    on conflict do nothing;
$$;

-- The AFD database, and the utility's own tables in it: a clock's collection state, the records set
-- aside, the NSRs a clock confirmed holding no record, which instance is visiting a clock. The utility
-- makes them on its first collection when they are missing; made here, its login needs no right to
-- create them.
create schema if not exists marvessa_afd;

create table if not exists "marvessa_afd"."tbcoletaestado" (
idrep varchar(17) NOT NULL,
proximonsr integer NOT NULL default 0,
falhansr integer NOT NULL default 0,
falhamotivo varchar(20) NOT NULL default '',
falhaciclos integer NOT NULL default 0,
ciclosfalha integer NOT NULL default 0,
motivofalha varchar(500) NULL,
devolverdesde integer NOT NULL default 0,
linhapendente text NULL,
coletaconcluida timestamp(0) NULL,
coletaconcluidautc timestamptz NULL,
linhas integer NULL,
linhasate varchar(9) NULL,
primary key (idrep));

create table if not exists "marvessa_afd"."tbcoletaquarentena" (
idrep varchar(17) NOT NULL,
nsr integer NOT NULL,
motivo varchar(200) NOT NULL,
conteudo text NOT NULL,
datahora timestamp(0) NOT NULL,
datahorautc timestamptz NULL,
primary key (idrep, nsr));

create table if not exists "marvessa_afd"."tbcoletasemregistro" (
idrep varchar(17) NOT NULL,
nsrde integer NOT NULL,
nsrate integer NOT NULL,
primary key (idrep, nsrate));

create table if not exists "marvessa_afd"."tbcoletaimportacao" (
idrep varchar(17) NOT NULL,
nsr integer NOT NULL,
linha text NOT NULL,
situacao char(1) NOT NULL,
motivo varchar(500) NULL,
datahora timestamptz NOT NULL,
primary key (idrep, nsr));

create table if not exists "marvessa_afd"."tbcoletaorigem" (
idrep varchar(17) NOT NULL,
nsr integer NOT NULL,
arquivo varchar(500) NOT NULL,
datahora timestamptz NOT NULL,
primary key (idrep, nsr));

create table if not exists "marvessa_afd"."tbcoletaposse" (
idrep varchar(17) NOT NULL,
dono varchar(300) NOT NULL,
geracao integer NOT NULL,
validade timestamptz NOT NULL,
primary key (idrep));

create table if not exists "marvessa_afd"."tbcoletainstancia" (
dono varchar(300) NOT NULL,
validade timestamptz NOT NULL,
primary key (dono));
