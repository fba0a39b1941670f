-- Application database and AFD database for Microsoft SQL Server: the tables the utility
-- reads and writes, the per-clock tables of one sample clock, and a sample import procedure.
-- Run with sqlcmd (or any T-SQL client) as a login allowed to create databases:
--   sqlcmd -S server -U sa -P ... -i db/sqlserver/schema.sql
-- Names: application database "ponto", AFD database "marvessa_afd" (setting databaseAFD).
--
-- Rights of the utility's login (here the user "topdata" of both databases; monitoring needs only
-- the selects):
--   use ponto;        grant select, update on tbrep to topdata;
--                     grant select on tbcolaborador, tbcolaboradorbiometria, tbcontrole to topdata;
--                     grant select, insert, delete on tbcolabrep to topdata;
--                     grant execute on spImportaAfd to topdata;
--   use marvessa_afd; grant create table to topdata; grant alter, select, insert, update, delete
--                     on schema::dbo to topdata;   -- create table: each clock's tbafd_ table
-- The calls of spImportaAfd take turns among instances through sp_getapplock (the session's lock),
-- which needs no further right.

if db_id('ponto') is null create database ponto;
go
if db_id('marvessa_afd') is null create database marvessa_afd;
go

use ponto;
go

create table tbrep (
    idempresa int not null,
    idunidade int not null,
    idrep varchar(17) not null,
    descricao varchar(100) null,
    ip varchar(20) null,
    portaip int null,
    modeloequipamento varchar(20) null,
    ativo char(1) not null default 'S',
    comunicalocal char(1) not null default 'N',
    ultimostatus varchar(100) null,
    dhultimostatus datetime null
);

create table tbcolaborador (
    idempresa int not null,
    idunidade int not null,
    idcolaborador int not null,
    cpf varchar(14) null,
    pis varchar(14) null,
    nome varchar(100) null,
    constraint pk_tbcolaborador primary key (idempresa, idcolaborador)
);

create table tbcolaboradorbiometria (
    idempresa int not null,
    pis varchar(14) not null,
    codigobiometria varchar(20) null,
    usadigital char(1) null,
    idcracha varchar(20) null,
    senharep varchar(10) null
);

create table tbcontrole (
    idempresa int not null,
    idunidade int not null,
    idcolaborador int not null
);

create table tbcolabrep (
    idempresa int not null,
    idrep varchar(17) not null,
    pis varchar(14) not null,
    autorizado char(1) null,
    datahora datetime null,
    constraint pk_tbcolabrep primary key (idempresa, idrep, pis)
);

create table tbmarcacao (
    idempresa int not null,
    idunidade int not null,
    idrep varchar(17) not null,
    nsr varchar(9) not null,
    tiporeg varchar(1) null,
    linha varchar(500) not null,
    importadoem datetime not null default getdate(),
    constraint pk_tbmarcacao primary key (idrep, nsr)
);
go

-- Sample import procedure: files each punch once. Punches are record type 3, told apart by their
-- length: 34 characters, Portaria 1510; 50, Portaria 671. Every other line is ignored.
create procedure spImportaAfd
    @linha varchar(500),
    @rep varchar(17),
    @idempresa int,
    @idunidade int
as
begin
    set nocount on;
    if substring(@linha, 10, 1) = '3' and datalength(@linha) in (34, 50)
       and not exists (select 1 from tbmarcacao where idrep = @rep and nsr = substring(@linha, 1, 9))
        insert into tbmarcacao (idempresa, idunidade, idrep, nsr, tiporeg, linha)
        values (@idempresa, @idunidade, @rep, substring(@linha, 1, 9), substring(@linha, 10, 1), @linha);
end;
go

-- One sample clock; the utility creates its AFD table on the first visit.
insert into tbrep (idempresa, idunidade, idrep, descricao, ip, portaip, modeloequipamento, ativo, comunicalocal)
values (1, 1, '00004004330012345', 'Portaria', '192.0.2.10', 3000, 'TOPDATA', 'S', 'N');
go

use marvessa_afd;
go

create table dbo.[tbenviorep_00004004330012345] (
    pis varchar(14) not null primary key,
    enviar char(1) not null default 'S',
    estanorep char(1) not null default 'N',
    repcolaborador char(1) null,
    filtrorep char(1) null,
    gruporep char(1) null
);

create table dbo.[tbhstoperacao_00004004330012345] (
    idempresa int null,
    pis varchar(14) null,
    operacao varchar(10) null,
    datahora datetime null,
    retorno varchar(200) null,
    origem varchar(100) null
);
go

-- The utility's own tables: a clock's collection state, the records set aside, the NSRs a clock
-- confirmed holding no record, which instance is visiting a clock. The utility makes them on its
-- first collection when they are missing; made here, its login needs no right to create tables in
-- this database.
if object_id('dbo.[tbcoletaestado]') is null
create table dbo.[tbcoletaestado] (
idrep varchar(17) NOT NULL,
proximonsr integer NOT NULL default 0,
falhansr integer NOT NULL default 0,
falhamotivo varchar(20) NOT NULL default '',
falhaciclos integer NOT NULL default 0,
ciclosfalha integer NOT NULL default 0,
motivofalha varchar(500) NULL,
devolverdesde integer NOT NULL default 0,
linhapendente nvarchar(max) NULL,
coletaconcluida datetime NULL,
coletaconcluidautc datetime2(0) NULL,
linhas integer NULL,
linhasate varchar(9) NULL,
primary key (idrep));
if object_id('dbo.[tbcoletaquarentena]') is null
create table dbo.[tbcoletaquarentena] (
idrep varchar(17) NOT NULL,
nsr integer NOT NULL,
motivo varchar(200) NOT NULL,
conteudo nvarchar(max) NOT NULL,
datahora datetime NOT NULL,
datahorautc datetime2(0) NULL,
primary key (idrep, nsr));
if object_id('dbo.[tbcoletasemregistro]') is null
create table dbo.[tbcoletasemregistro] (
idrep varchar(17) NOT NULL,
nsrde integer NOT NULL,
nsrate integer NOT NULL,
primary key (idrep, nsrate));
if object_id('dbo.[tbcoletaimportacao]') is null
create table dbo.[tbcoletaimportacao] (
idrep varchar(17) NOT NULL,
nsr integer NOT NULL,
linha nvarchar(max) NOT NULL,
situacao char(1) NOT NULL,
motivo varchar(500) NULL,
datahora datetime2(0) NOT NULL,
primary key (idrep, nsr));
if object_id('dbo.[tbcoletaorigem]') is null
create table dbo.[tbcoletaorigem] (
idrep varchar(17) NOT NULL,
nsr integer NOT NULL,
arquivo varchar(500) NOT NULL,
datahora datetime2(0) NOT NULL,
primary key (idrep, nsr));
if object_id('dbo.[tbcoletaposse]') is null
create table dbo.[tbcoletaposse] (
idrep varchar(17) NOT NULL,
dono varchar(300) NOT NULL,
geracao integer NOT NULL,
validade datetime2(0) NOT NULL,
primary key (idrep));
if object_id('dbo.[tbcoletainstancia]') is null
create table dbo.[tbcoletainstancia] (
dono varchar(300) NOT NULL,
validade datetime2(0) NOT NULL,
primary key (dono));
go
